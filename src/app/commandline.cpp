// Tovik's arguments and their form on the instance channel.
#include "app/commandline.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <utility>

namespace tovik::app {

namespace {

using power::PowerAction;

constexpr int kMaxMinutes = 720;
constexpr int kMaxIdleMinutes = 240;
constexpr qsizetype kMaxProgramName = 255;
// Windows' process ids are 32 bits; Linux's are smaller still.
constexpr qint64 kMaxPid = 0xFFFFFFFFLL;

struct ActionName {
    PowerAction action;
    const char* option; // without the dashes; also the word on the channel
};
constexpr std::array<ActionName, 5> kActions{{{PowerAction::ShutDown, "shutdown"},
                                              {PowerAction::Restart, "reboot"},
                                              {PowerAction::LogOff, "logoff"},
                                              {PowerAction::Sleep, "sleep"},
                                              {PowerAction::Hibernate, "hibernate"}}};

const char* nameOf(PowerAction action) {
    for (const ActionName& name : kActions)
        if (name.action == action)
            return name.option;
    return "";
}

std::optional<PowerAction> actionNamed(QStringView name) {
    for (const ActionName& known : kActions)
        if (name == QLatin1String(known.option))
            return known.action;
    return std::nullopt;
}

bool allDigits(QStringView text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Digits only, in range, else -1: no sign, no spaces, no overflow.
qint64 numberIn(QStringView text, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 value = allDigits(text) && text.size() <= 18 ? text.toLongLong(&ok) : -1;
    return ok && value >= low && value <= high ? value : -1;
}

std::optional<QTime> timeOf(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hour = match.capturedView(1).toInt(), minute = match.capturedView(2).toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

// Why a program name cannot be matched against running programs; empty when it can.
QString programNameProblem(const QString& name) {
    if (name.trimmed().isEmpty())
        return QStringLiteral("--after のプログラム名が空です。");
    if (name.size() > kMaxProgramName)
        return QStringLiteral("--after のプログラム名が長すぎます（%1 文字まで、指定は %2 文字）。")
            .arg(kMaxProgramName)
            .arg(name.size());
    for (QChar c : name)
        if (c.category() == QChar::Other_Control || c.isNonCharacter())
            return QStringLiteral(
                "--after のプログラム名に使えない文字（制御文字）が含まれています。");
    return {};
}

int whenCount(const Request& request) {
    return int{request.inMinutes != 0} + int{request.at.has_value()} +
           int{!request.afterProgram.isEmpty()} + int{request.afterPid != 0};
}

// What came from the channel holds what a parse would have given.
bool isValid(const Request& request) {
    if (request.kind != Request::Kind::Run) {
        Request bare;
        bare.kind = request.kind;
        return request == bare;
    }
    const bool idle =
        request.idleMinutes >= 0 && request.idleMinutes <= kMaxIdleMinutes &&
        (request.idleMinutes > 0 || !request.idleUntil) &&
        (request.idleMinutes == 0 || (request.afterProgram.isEmpty() && request.afterPid == 0)) &&
        (!request.idleUntil || request.idleUntil->second() == 0);
    return idle && whenCount(request) == 1 && request.inMinutes >= 0 &&
           request.inMinutes <= kMaxMinutes && request.afterPid >= 0 &&
           request.afterPid <= kMaxPid &&
           (request.afterProgram.isEmpty() || programNameProblem(request.afterProgram).isEmpty()) &&
           (!request.at ||
            (request.at->isValid() && request.at->second() == 0 && request.at->msec() == 0));
}

// The lines after the tag as key and value, or nothing when a line or the text is malformed.
std::optional<QList<std::pair<QString, QString>>> fields(const QByteArray& bytes,
                                                         QLatin1String tag) {
    // A request is a few lines; a list of runs is longer but nowhere near this.
    if (bytes.size() > (1 << 20))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    QStringList lines = text.split(u'\n');
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    if (lines.takeFirst() != tag)
        return std::nullopt;
    QList<std::pair<QString, QString>> result;
    for (const QString& line : std::as_const(lines)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            return std::nullopt;
        result.emplace_back(line.left(equals), line.mid(equals + 1));
    }
    return result;
}

constexpr QLatin1String kRequestTag("tovik-request 1");
constexpr QLatin1String kReplyTag("tovik-reply 1");

// The parse's state: each group of arguments may be given once.
class Parser {
public:
    Arguments run(const QStringList& arguments);

private:
    // Sets error (the first one wins) and returns false.
    bool fail(const QString& why) {
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }
    bool take(const QString& name, const std::optional<QString>& value);
    bool takeWhen(const QString& name, const QString& value);

    Request m_request;
    QString m_error;
    QString m_action, m_when, m_control; // the option that set each, for the messages
    bool m_options = false;
};

bool Parser::takeWhen(const QString& name, const QString& value) {
    if (!m_when.isEmpty())
        return fail(QStringLiteral("いつ実行するか（--in、--at、--after）は一つだけ指定してください"
                                   "（%1 と %2 が指定されています）。")
                        .arg(m_when, name));
    m_when = name;
    if (name == u"--in") {
        if (!allDigits(value))
            return fail(
                QStringLiteral("--in には分数を数字で指定してください（指定: %1）。").arg(value));
        m_request.inMinutes = static_cast<int>(numberIn(value, 1, kMaxMinutes));
        if (m_request.inMinutes < 0)
            return fail(
                QStringLiteral("--in の分数は 1 から %1 までで指定してください（指定: %2）。")
                    .arg(kMaxMinutes)
                    .arg(value));
    } else if (name == u"--at") {
        m_request.at = timeOf(value);
        if (!m_request.at)
            return fail(QStringLiteral("--at には 00:00 から 23:59 までの時刻を「時:分」の形で"
                                       "指定してください（指定: %1）。")
                            .arg(value));
    } else if (allDigits(value) || value.startsWith(u'-') || value.startsWith(u'+')) {
        // All digits: a process id. A sign is no program name anyone runs.
        m_request.afterPid = numberIn(value, 1, kMaxPid);
        if (m_request.afterPid < 0)
            return fail(
                QStringLiteral("--after のプロセス ID は 1 から %1 までの数で指定してください"
                               "（指定: %2）。")
                    .arg(kMaxPid)
                    .arg(value.left(40)));
    } else {
        const QString problem = programNameProblem(value);
        if (!problem.isEmpty())
            return fail(problem);
        m_request.afterProgram = value;
    }
    return true;
}

bool takesValue(const QString& name) {
    return name == u"--in" || name == u"--at" || name == u"--after" || name == u"--idle" ||
           name == u"--until";
}

bool Parser::take(const QString& name, const std::optional<QString>& value) {
    const bool needsValue = takesValue(name);
    if (name == u"--idle" || name == u"--until") {
        if (!value)
            return fail(QStringLiteral("%1 の後に%2を指定してください。")
                            .arg(name, name == u"--idle" ? QStringLiteral("分数")
                                                         : QStringLiteral("時刻（時:分）")));
        m_options = true;
        if (name == u"--idle") {
            m_request.idleMinutes = static_cast<int>(numberIn(*value, 1, kMaxIdleMinutes));
            if (m_request.idleMinutes < 0)
                return fail(
                    QStringLiteral("--idle の分数は 1 から %1 までで指定してください（指定: %2）。")
                        .arg(kMaxIdleMinutes)
                        .arg(value->left(40)));
            return true;
        }
        m_request.idleUntil = timeOf(*value);
        if (!m_request.idleUntil)
            return fail(QStringLiteral("--until には 00:00 から 23:59 までの時刻を「時:分」の形で"
                                       "指定してください（指定: %1）。")
                            .arg(value->left(40)));
        return true;
    }
    if (needsValue && !value)
        return fail(QStringLiteral("%1 の後に%2を指定してください。")
                        .arg(name, name == u"--in" ? QStringLiteral("分数")
                                   : name == u"--at"
                                       ? QStringLiteral("時刻（時:分）")
                                       : QStringLiteral("プログラム名かプロセス ID")));
    if (needsValue)
        return takeWhen(name, *value);
    const std::optional<PowerAction> action = actionNamed(QStringView(name).mid(2));
    const bool option = name == u"--mail" || name == u"--save-log";
    const bool control = name == u"--cancel-next" || name == u"--list";
    if (!action && !option && !control)
        return fail(QStringLiteral("「%1」は Tovik の引数ではありません。使い方は tovik --help で"
                                   "確かめられます。")
                        .arg(name.left(60)));
    if (value)
        return fail(QStringLiteral("%1 には値を付けられません（指定: %1=%2）。")
                        .arg(name, value->left(40)));
    if (action) {
        if (!m_action.isEmpty())
            return fail(
                QStringLiteral("動作は一つだけ指定してください（%1 と %2 が指定されています）。")
                    .arg(m_action, name));
        m_action = name;
        m_request.action = *action;
    } else if (option) {
        m_options = true;
        (name == u"--mail" ? m_request.sendMail : m_request.saveLog) = true;
    } else {
        if (!m_control.isEmpty())
            return fail(QStringLiteral("%1 と %2 は一緒に使えません。").arg(m_control, name));
        m_control = name;
        m_request.kind = name == u"--list" ? Request::Kind::List : Request::Kind::CancelNext;
    }
    return true;
}

Arguments Parser::run(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size() && m_error.isEmpty(); ++i) {
        const QString& argument = arguments.at(i);
        if (!argument.startsWith(u"--") || argument.size() == 2) {
            fail(QStringLiteral("「%1」は Tovik の引数ではありません。Tovik の引数はどれも「--」で"
                                "始まります（使い方は tovik --help）。")
                     .arg(argument.left(60)));
            break;
        }
        const qsizetype equals = argument.indexOf(u'=');
        std::optional<QString> value;
        QString name = argument;
        if (equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        } else if (takesValue(name) && i + 1 < arguments.size() &&
                   !arguments.at(i + 1).startsWith(u"--")) {
            value = arguments.at(++i);
        }
        take(name, value);
    }
    if (m_error.isEmpty() && !m_control.isEmpty() &&
        (!m_action.isEmpty() || !m_when.isEmpty() || m_options))
        fail(QStringLiteral("%1 は、ほかの引数と一緒には使えません。").arg(m_control));
    if (m_error.isEmpty() && m_control.isEmpty() && m_action.isEmpty())
        fail(m_when.isEmpty()
                 ? QStringLiteral("--mail と --save-log は、動作（--shutdown など）と一緒に"
                                  "指定してください。")
                 : QStringLiteral("%1 だけでは何をするか分かりません。動作（--shutdown、--reboot、"
                                  "--logoff、--sleep、--hibernate）を一つ指定してください。")
                       .arg(m_when));
    if (m_error.isEmpty() && m_control.isEmpty() && m_when.isEmpty())
        fail(QStringLiteral("%1 をいつ実行するか、--in 分、--at 時:分、--after プログラム名 の"
                            "どれかで指定してください。")
                 .arg(m_action));
    if (m_error.isEmpty() && m_request.idleUntil && m_request.idleMinutes == 0)
        fail(QStringLiteral("--until は --idle と一緒に指定してください。"));
    if (m_error.isEmpty() && m_request.idleMinutes > 0 &&
        (!m_request.afterProgram.isEmpty() || m_request.afterPid != 0))
        fail(QStringLiteral("--idle は --after と一緒には使えません。"));
    if (!m_error.isEmpty())
        return {Arguments::Kind::Error, {}, m_error};
    return {Arguments::Kind::Request, m_request, {}};
}

} // namespace

Arguments parseArguments(const QStringList& arguments) {
    // Qt's own options (-platform, -style…) take one dash and stay Qt's: a start with only
    // those is the window as always.
    if (std::none_of(arguments.begin(), arguments.end(),
                     [](const QString& argument) { return argument.startsWith(u"--"); }))
        return {};
    if (arguments.contains(u"--help"_qs))
        return {Arguments::Kind::Help, {}, {}};
    if (arguments.contains(u"--version"_qs))
        return {Arguments::Kind::Version, {}, {}};
    return Parser().run(arguments);
}

QString helpText() {
    return QStringLiteral(
        "使い方: tovik [動作 いつ [オプション]] | --cancel-next | --list | --help | --version\n"
        "\n"
        "引数を付けずに起動すると、いつものようにウィンドウを開きます。\n"
        "引数を付けると、このフォルダーで動いている Tovik に予定を一つ渡して終わります\n"
        "（動いていなければ起動します）。\n"
        "\n"
        "動作（一つ）:\n"
        "  --shutdown          シャットダウン\n"
        "  --reboot            再起動\n"
        "  --logoff            ログオフ\n"
        "  --sleep             スリープ\n"
        "  --hibernate         休止状態\n"
        "いつ（一つ）:\n"
        "  --in 分             今から 1～720 分後\n"
        "  --at 時:分          その時刻（今日のその時刻が過ぎていれば明日）\n"
        "  --after 名前|PID    そのプログラムが終わった後（数字だけならプロセス ID）\n"
        "オプション:\n"
        "  --mail              実行の前にメールを送る\n"
        "  --save-log          実行の前にログを保存する\n"
        "  --idle 分           キーボードとマウスがその分数使われていないときだけ実行する\n"
        "  --until 時:分       --idle で待つのはその時刻まで（省略すると 2 時間）\n"
        "そのほか:\n"
        "  --cancel-next       次の実行を中止する（今回のみ）\n"
        "  --list              これからの実行を一行ずつ表示する\n"
        "  --help              この説明を表示する\n"
        "  --version           バージョンを表示する\n"
        "\n"
        "終了コード: 0 受け付けられた、2 受け付けられなかった（理由を標準エラーに表示）\n");
}

QByteArray encodeRequest(const Request& request) {
    QString text = kRequestTag + u'\n';
    const auto add = [&text](const QString& key, const QString& value) {
        text += key + u'=' + value + u'\n';
    };
    if (request.kind != Request::Kind::Run) {
        add(u"kind"_qs, request.kind == Request::Kind::List ? u"list"_qs : u"cancel-next"_qs);
        return text.toUtf8();
    }
    add(u"kind"_qs, u"run"_qs);
    add(u"action"_qs, QLatin1String(nameOf(request.action)));
    if (request.inMinutes != 0)
        add(u"in"_qs, QString::number(request.inMinutes));
    if (request.at)
        add(u"at"_qs, request.at->toString(u"HH:mm"_qs));
    if (!request.afterProgram.isEmpty())
        add(u"after-program"_qs, request.afterProgram);
    if (request.afterPid != 0)
        add(u"after-pid"_qs, QString::number(request.afterPid));
    if (request.sendMail)
        add(u"mail"_qs, u"1"_qs);
    if (request.saveLog)
        add(u"save-log"_qs, u"1"_qs);
    if (request.idleMinutes != 0)
        add(u"idle"_qs, QString::number(request.idleMinutes));
    if (request.idleUntil)
        add(u"until"_qs, request.idleUntil->toString(u"HH:mm"_qs));
    return text.toUtf8();
}

std::optional<Request> decodeRequest(const QByteArray& bytes) {
    const auto lines = fields(bytes, kRequestTag);
    if (!lines)
        return std::nullopt;
    Request request;
    QStringList seen;
    for (const auto& [key, value] : *lines) {
        if (seen.contains(key))
            return std::nullopt;
        seen << key;
        bool ok = true;
        if (key == u"kind") {
            ok = value == u"run" || value == u"list" || value == u"cancel-next";
            request.kind = value == u"list"          ? Request::Kind::List
                           : value == u"cancel-next" ? Request::Kind::CancelNext
                                                     : Request::Kind::Run;
        } else if (key == u"action") {
            const std::optional<PowerAction> action = actionNamed(value);
            ok = action.has_value();
            request.action = action.value_or(PowerAction::ShutDown);
        } else if (key == u"in") {
            request.inMinutes = static_cast<int>(numberIn(value, 1, kMaxMinutes));
            ok = request.inMinutes > 0;
        } else if (key == u"at") {
            request.at = value.size() == 5 ? timeOf(value) : std::nullopt;
            ok = request.at.has_value();
        } else if (key == u"after-program") {
            request.afterProgram = value;
            ok = !allDigits(value) && programNameProblem(value).isEmpty();
        } else if (key == u"after-pid") {
            request.afterPid = numberIn(value, 1, kMaxPid);
            ok = request.afterPid > 0;
        } else if (key == u"idle") {
            request.idleMinutes = static_cast<int>(numberIn(value, 1, kMaxIdleMinutes));
            ok = request.idleMinutes > 0;
        } else if (key == u"until") {
            request.idleUntil = value.size() == 5 ? timeOf(value) : std::nullopt;
            ok = request.idleUntil.has_value();
        } else if (key == u"mail" || key == u"save-log") {
            ok = value == u"1";
            (key == u"mail" ? request.sendMail : request.saveLog) = ok;
        } else {
            ok = false;
        }
        if (!ok)
            return std::nullopt;
    }
    // Only a run has more than its kind (a default action would not show otherwise).
    const bool complete =
        seen.contains(u"kind"_qs) &&
        (request.kind == Request::Kind::Run ? seen.contains(u"action"_qs) : seen.size() == 1);
    if (!complete || !isValid(request))
        return std::nullopt;
    return request;
}

QByteArray encodeReply(const Reply& reply) {
    QString text = kReplyTag + u'\n' + (reply.taken ? u"taken=1\n"_qs : u"taken=0\n"_qs);
    if (!reply.text.isEmpty())
        for (const QString& line : reply.text.split(u'\n'))
            text += u"line="_qs + line + u'\n';
    return text.toUtf8();
}

std::optional<Reply> decodeReply(const QByteArray& bytes) {
    const auto lines = fields(bytes, kReplyTag);
    if (!lines || lines->isEmpty() || lines->constFirst().first != u"taken" ||
        (lines->constFirst().second != u"0" && lines->constFirst().second != u"1"))
        return std::nullopt;
    Reply reply{lines->constFirst().second == u"1", {}};
    QStringList text;
    for (qsizetype i = 1; i < lines->size(); ++i) {
        if (lines->at(i).first != u"line")
            return std::nullopt;
        text << lines->at(i).second;
    }
    reply.text = text.join(u'\n');
    return reply;
}

} // namespace tovik::app
