// What an administrator sets for every user of a computer: managed entries, what users may
// do with them, mail settings and warning lead times. Read from policy.ini on Linux and from
// the Policies key of the registry on Windows, and watched while Tovik runs.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

namespace tovik::app {

// Each setting: left to the user, or set either way by the administrator.
enum class Allowed { NotConfigured, Allowed, Forbidden };

struct Policy {
    // Managed entries, each one schedule.ini line ("when,action,options").
    QStringList entries;
    Allowed ownEntries = Allowed::NotConfigured; // may users add entries of their own
    Allowed cancel = Allowed::NotConfigured;     // 今回は中止 of a managed run
    Allowed postpone = Allowed::NotConfigured;   // 15分延期 of a managed run
    // Server, Recipient, Sender, Subject, in the mail fields' order; nullopt: not enforced.
    std::array<std::optional<QString>, 4> mail;
    // The warning lead times in minutes, largest first ("5 1"); nullopt: Tovik's own.
    std::optional<QList<int>> warningMinutes;
    QString source; // where it was read, for the log

    bool operator==(const Policy&) const = default;
};

struct PolicyRead {
    std::optional<Policy> policy; // nullopt with no error: no policy at all
    QString error;                // why the policy could not be read (Japanese, one line)
};

// policy.ini's text: UTF-8, CP932 accepted.
PolicyRead parsePolicyIni(const QByteArray& bytes, const QString& source);
// The platform's policy: the first tovik/policy.ini under $XDG_CONFIG_DIRS (default
// /etc/xdg); HKLM\SOFTWARE\Policies\Tovik on Windows.
PolicyRead readPolicy();

// Tells each settled change of the platform's policy: a file replaced by rename or deleted
// and re-created, a key rewritten. Until the first change nothing is told.
class PolicyWatch final : public QObject {
    Q_OBJECT

public:
    // Reads the policy once its watches are in place, so that no change slips between.
    explicit PolicyWatch(QObject* parent = nullptr);
    ~PolicyWatch() override;

    // The policy as it was when the watch began.
    const PolicyRead& current() const;

signals:
    void changed(const tovik::app::PolicyRead& read);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tovik::app
