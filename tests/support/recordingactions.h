// The tick's calls into the window, recorded in order as one readable line each.
#pragma once

#include "scheduler/tick.h"

#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace tovik::testing {

class RecordingActions : public scheduler::TickActions {
public:
    void yield() override {
        ++yields;
        if (onYield)
            onYield();
    }
    void writeLog(const QString& m) override { calls << QStringLiteral("log:") + m; }
    void sendNotificationMail(std::function<void()> sent) override {
        calls << QStringLiteral("mail");
        mailed(std::move(sent));
    }
    void sendNotDoneMail(const QString& firstLine, bool carriedOut,
                         std::function<void()> sent) override {
        calls << (carriedOut ? QStringLiteral("logunsaved:") : QStringLiteral("notdone:")) +
                     firstLine;
        mailed(std::move(sent));
    }
    text::FileError saveLogFile() override {
        calls << QStringLiteral("savelog");
        return saveError;
    }
    power::Outcome doExitWindows(power::PowerAction action) override {
        calls << QStringLiteral("power:") + QString::number(static_cast<int>(action));
        return outcome;
    }
    bool powerRequestAwaitingAnswer() override { return awaiting; }
    std::optional<power::Outcome> powerRequestAnswer() override {
        return std::exchange(answer, std::nullopt);
    }
    // The power requests alone.
    QStringList requests() const { return calls.filter(QStringLiteral("power:")); }
    // The log lines alone, without their mark.
    QStringList logs() const {
        QStringList out;
        for (const QString& call : calls) {
            if (call.startsWith(QStringLiteral("log:")))
                out << call.mid(4);
        }
        return out;
    }
    // A mail goes out at once, unless holdMail keeps it waiting, as behind another send.
    void mailed(std::function<void()> sent) {
        if (holdMail)
            held.push_back(std::move(sent));
        else
            sent();
    }

    QStringList calls;
    int yields = 0;
    text::FileError saveError;
    power::Outcome outcome;
    bool awaiting = false;
    std::optional<power::Outcome> answer;
    bool holdMail = false;
    std::vector<std::function<void()>> held;
    std::function<void()> onYield;
};

} // namespace tovik::testing
