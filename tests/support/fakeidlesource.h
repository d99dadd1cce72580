// An idle source that answers what the test says, by the clock's time.
#pragma once

#include "idle/idlesource.h"
#include "text/clock.h"

#include <functional>

namespace tovik::testing {

class FakeIdleSource final : public idle::IdleSource {
public:
    explicit FakeIdleSource(const text::Clock& clock) : m_clock(clock) {}
    idle::Reading read() override {
        ++reads;
        return answer ? answer(m_clock.now()) : idle::Reading{};
    }
    QString unavailableReason() const override { return {}; }

    std::function<idle::Reading(const QDateTime&)> answer;
    int reads = 0;

private:
    const text::Clock& m_clock;
};

} // namespace tovik::testing
