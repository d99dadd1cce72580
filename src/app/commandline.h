// Tovik's arguments: one request handed to the copy that runs in the folder.
#pragma once

#include "power/poweraction.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace tovik::app {

struct Request {
    enum class Kind { Run, CancelNext, List };
    Kind kind = Kind::Run;
    // Run: the action and exactly one of the three whens.
    power::PowerAction action = power::PowerAction::ShutDown;
    int inMinutes = 0;       // --in, 1..720
    std::optional<QTime> at; // --at HH:MM
    QString afterProgram;    // --after NAME
    qint64 afterPid = 0;     // --after PID
    bool sendMail = false;
    bool saveLog = false;
    // --idle: only when nobody used the computer for so many minutes; --until: the latest
    // time to wait for that.
    int idleMinutes = 0;
    std::optional<QTime> idleUntil;

    bool operator==(const Request&) const = default;
};

struct Arguments {
    enum class Kind { None, Help, Version, Request, Error };
    Kind kind = Kind::None; // None: no arguments, the window as always
    Request request;
    QString error; // Japanese, one line
};

// The arguments after the program's name.
Arguments parseArguments(const QStringList& arguments);
QString helpText();

// Prints text on standard output, or standard error, ending it with a line end.
void printText(const QString& text, bool toError);

// On the instance channel.
QByteArray encodeRequest(const Request& request);
std::optional<Request> decodeRequest(const QByteArray& bytes);

// The running copy's answer: taken or refused, with lines to print (the --list lines, or
// the refusal's reason).
struct Reply {
    bool taken = false;
    QString text;
};
QByteArray encodeReply(const Reply& reply);
std::optional<Reply> decodeReply(const QByteArray& bytes);

} // namespace tovik::app
