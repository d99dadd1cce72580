// Reads power events from System event log records as EvtRender gives them in XML.
#include "scheduler/systemevents.h"

#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace tovik::scheduler {

namespace {

// What a record tells besides its kind and the time it was written.
enum class Extra { None, Reason, DownTexts, StartTime, StopTime };

struct Source {
    const char16_t* provider;
    int id;
    PowerEvent::Kind kind;
    Extra extra;
};

// Matched by provider and ID together: other providers reuse these IDs. Grouped by provider,
// as the query is written.
constexpr std::array<Source, 11> kSources{{
    {u"User32", 1074, PowerEvent::Shutdown, Extra::Reason},
    {u"EventLog", 6005, PowerEvent::Boot, Extra::None},
    {u"EventLog", 6006, PowerEvent::Shutdown, Extra::None},
    {u"EventLog", 6008, PowerEvent::Crash, Extra::DownTexts},
    {u"Microsoft-Windows-Kernel-General", 12, PowerEvent::Boot, Extra::StartTime},
    {u"Microsoft-Windows-Kernel-General", 13, PowerEvent::Shutdown, Extra::StopTime},
    {u"Microsoft-Windows-Kernel-Power", 41, PowerEvent::Crash, Extra::None},
    {u"Microsoft-Windows-Kernel-Power", 42, PowerEvent::Sleep, Extra::None},
    {u"Microsoft-Windows-Kernel-Power", 107, PowerEvent::Wake, Extra::None},
    // Modern Standby: entering and leaving it.
    {u"Microsoft-Windows-Kernel-Power", 506, PowerEvent::Sleep, Extra::None},
    {u"Microsoft-Windows-Kernel-Power", 507, PowerEvent::Wake, Extra::None},
}};

// Records of one moment are written within this of each other: a slow start takes a minute or
// two from the kernel to the event log service, a shutdown as long to close the programs.
constexpr qint64 kSameMomentSecs = 180;

struct Record {
    const Source* source = nullptr;
    QDateTime logged;
    QList<std::pair<QString, QString>> data; // EventData in order: Name (may be empty), text
};

// The log writes UTC with up to nine decimals, more than Qt's ISO form reads.
QDateTime fromSystemTime(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(?:\.(\d{1,9}))?Z\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    const QDateTime at = QDateTime::fromString(match.captured(1) + u'Z', Qt::ISODate);
    if (!at.isValid())
        return {};
    return at.addMSecs(match.captured(2).left(3).leftJustified(3, u'0').toInt()).toLocalTime();
}

std::optional<Record> readRecord(const QString& xml) {
    QXmlStreamReader reader(xml);
    QString provider, id, time;
    Record record;
    while (reader.readNext() != QXmlStreamReader::Invalid && !reader.atEnd()) {
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        if (name == u"Provider")
            provider = reader.attributes().value(QLatin1StringView("Name")).toString();
        else if (name == u"EventID")
            id = reader.readElementText();
        else if (name == u"TimeCreated")
            time = reader.attributes().value(QLatin1StringView("SystemTime")).toString();
        else if (name == u"Data")
            record.data.append({reader.attributes().value(QLatin1StringView("Name")).toString(),
                                reader.readElementText().trimmed()});
    }
    if (reader.hasError())
        return std::nullopt;
    bool ok = false;
    const int number = id.trimmed().toInt(&ok);
    const auto source = std::find_if(kSources.begin(), kSources.end(), [&](const Source& s) {
        return ok && s.id == number && provider == QStringView(s.provider);
    });
    record.logged = fromSystemTime(time);
    if (source == kSources.end() || !record.logged.isValid())
        return std::nullopt;
    record.source = &*source;
    return record;
}

QString dataNamed(const Record& record, QStringView name) {
    for (const auto& [key, text] : record.data)
        if (key == name)
            return text;
    return {};
}

// User32 names the program with its path and the computer: "C:\...\shutdown.exe (PC)".
QString shutdownReason(const Record& record) {
    QString program = dataNamed(record, u"param1");
    program = program.mid(program.lastIndexOf(u'\\') + 1);
    const qsizetype computer = program.lastIndexOf(u" (");
    if (computer > 0 && program.endsWith(u')'))
        program.truncate(computer);
    // The kind of shutdown, the reason chosen, the comment typed.
    QStringList why;
    for (const QStringView name : {u"param5", u"param3", u"param6"})
        if (const QString text = dataNamed(record, name); !text.isEmpty())
            why.append(text);
    QStringList parts{program, why.join(QStringLiteral(", "))};
    parts.removeAll(QString());
    return parts.join(QStringLiteral(": "));
}

// 6008 gives the last moment the system was known running as the local time and date texts of
// the system's locale, with direction marks inside. Only a moment before the record is taken:
// a day and month read the wrong way round may still land after it.
QDateTime downTime(const Record& record) {
    if (record.data.size() < 2)
        return {};
    const auto plain = [](QString text) {
        text.remove(QChar(0x200E)).remove(QChar(0x200F));
        return text.trimmed();
    };
    const QString text = plain(record.data.at(1).second) + u' ' + plain(record.data.at(0).second);
    const QLocale system = QLocale::system();
    const QStringList dates{system.dateFormat(QLocale::ShortFormat),
                            QStringLiteral("yyyy/M/d"),
                            QStringLiteral("M/d/yyyy"),
                            QStringLiteral("d/M/yyyy"),
                            QStringLiteral("d.M.yyyy"),
                            QStringLiteral("yyyy-M-d")};
    const QStringList times{system.timeFormat(QLocale::LongFormat), QStringLiteral("H:mm:ss"),
                            QStringLiteral("h:mm:ss AP")};
    for (const QLocale& locale : {system, QLocale::c()})
        for (const QString& date : dates)
            for (const QString& time : times)
                if (QDateTime at = locale.toDateTime(text, date + u' ' + time);
                    at.isValid() && at <= record.logged)
                    return at;
    return {};
}

PowerEvent toEvent(const Record& record) {
    PowerEvent event{record.source->kind, record.logged, {}};
    QDateTime told;
    switch (record.source->extra) {
    case Extra::None:
        break;
    case Extra::Reason:
        event.detail = shutdownReason(record);
        break;
    case Extra::DownTexts:
        told = downTime(record);
        break;
    case Extra::StartTime:
        told = fromSystemTime(dataNamed(record, u"StartTime"));
        break;
    case Extra::StopTime:
        told = fromSystemTime(dataNamed(record, u"StopTime"));
        break;
    }
    if (told.isValid())
        event.at = told;
    return event;
}

// After a boot a shutdown is a new one, and so on: never one moment across its opposite.
bool ends(PowerEvent::Kind earlier, PowerEvent::Kind later) {
    const auto pair = [](PowerEvent::Kind kind) {
        return kind == PowerEvent::Shutdown || kind == PowerEvent::Boot ? 1
               : kind == PowerEvent::Sleep || kind == PowerEvent::Wake  ? 2
                                                                        : 0;
    };
    return earlier != later && pair(earlier) != 0 && pair(earlier) == pair(later);
}

} // namespace

QString systemEventQuery(const QDateTime& since) {
    QStringList providers;
    for (auto source = kSources.begin(); source != kSources.end();) {
        const QStringView provider(source->provider);
        QStringList ids;
        for (; source != kSources.end() && provider == QStringView(source->provider); ++source)
            ids.append(QStringLiteral("EventID=%1").arg(source->id));
        providers.append(QStringLiteral("(Provider[@Name='%1'] and (%2))")
                             .arg(provider.toString(), ids.join(QStringLiteral(" or "))));
    }
    QString query = QStringLiteral("*[System[(%1)").arg(providers.join(QStringLiteral(" or ")));
    if (since.isValid())
        query += QStringLiteral(" and TimeCreated[@SystemTime>='%1']")
                     .arg(since.toUTC().toString(Qt::ISODateWithMs));
    return query + QStringLiteral("]]");
}

QList<PowerEvent> powerEventsFromXml(const QStringList& records) {
    QList<Record> read;
    for (const QString& xml : records)
        if (std::optional<Record> record = readRecord(xml))
            read.append(std::move(*record));
    std::stable_sort(read.begin(), read.end(),
                     [](const Record& a, const Record& b) { return a.logged < b.logged; });

    struct Moment {
        PowerEvent event;
        QDateTime lastLogged;
    };
    QList<Moment> moments;
    for (const Record& record : read) {
        const PowerEvent event = toEvent(record);
        Moment* same = nullptr;
        for (auto moment = moments.rbegin(); moment != moments.rend(); ++moment) {
            if (moment->event.kind == event.kind) {
                if (moment->lastLogged.secsTo(record.logged) <= kSameMomentSecs)
                    same = &*moment;
                break;
            }
            if (ends(moment->event.kind, event.kind))
                break;
        }
        if (!same) {
            moments.append({event, record.logged});
            continue;
        }
        same->lastLogged = record.logged;
        // A shutdown is over with its last record; the others began with their first.
        same->event.at = event.kind == PowerEvent::Shutdown ? std::max(same->event.at, event.at)
                                                            : std::min(same->event.at, event.at);
        if (same->event.detail.isEmpty())
            same->event.detail = event.detail;
    }

    QList<PowerEvent> events;
    for (const Moment& moment : moments)
        events.append(moment.event);
    std::stable_sort(events.begin(), events.end(),
                     [](const PowerEvent& a, const PowerEvent& b) { return a.at < b.at; });
    return events;
}

} // namespace tovik::scheduler
