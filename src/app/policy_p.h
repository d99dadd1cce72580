// Parts of the policy shared by the Linux and the Windows readers and watches.
#pragma once

#include "policy.h"

#include <QList>
#include <QString>
#include <QTimer>

#include <functional>

namespace tovik::app::policydetail {

// Larger than any real policy; a bigger file is a mistake, not a policy.
constexpr qsizetype kMaxPolicyBytes = qsizetype{1024} * 1024;

// One value as the file or the registry holds it; an empty section: outside any.
struct Setting {
    QString section;
    QString key;
    QString value;
};

PolicyRead policyFromSettings(const QList<Setting>& settings, const QString& source);
PolicyRead policyError(const QString& source, const QString& why);
// Schedule, Mail and Warnings, in any case.
bool isPolicySection(const QString& name);
PolicyRead unknownSection(const QString& source, const QString& name);

// Reads the policy once changes have settled and tells the watch only when it differs from
// what was read before, so half-written files and bursts of events give one signal.
class SettledReads final {
public:
    SettledReads(PolicyWatch* watch, std::function<void()> beforeRead);
    // The read to compare the first change with.
    void begin();
    const PolicyRead& last() const { return m_last; }
    void changeSeen();

private:
    QTimer m_timer;
    PolicyRead m_last;
};

} // namespace tovik::app::policydetail
