#include "runjournal.h"

#include "text/cp932.h"
#include "text/dateforms.h"
#include "text/textlines.h"

#include <algorithm>
#include <array>

namespace tovik::scheduler {

namespace {

constexpr std::array<QStringView, 10> kWords{u"実行",     u"受理", u"拒否", u"中止", u"延期",
                                             u"時刻変更", u"停止", u"休眠", u"復帰", u"報告"};

// A field never holds the separators of the file.
QString flat(QString text) {
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return text;
}

// A run is known by its entry's when-text and action at its minute: an edit of the options
// alone keeps it done.
QString whenOf(const QString& entry) {
    return entry.section(u',', 0, 1);
}

// "yyyy/MM/dd HH:mm", as wallMinuteText writes it.
std::optional<WallMinute> plannedMinute(QStringView text) {
    if (text.size() != 16 || text.at(10) != u' ' || text.at(13) != u':')
        return std::nullopt;
    const auto date = text::parseDateText(text.first(10));
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = text.sliced(11, 2).toInt(&hourOk);
    const int minute = text.sliced(14, 2).toInt(&minuteOk);
    if (!date || !hourOk || !minuteOk || hour > 23 || minute > 59)
        return std::nullopt;
    return WallMinute(*date, hour * 60 + minute);
}

} // namespace

QString RunJournal::eventWord(RunEvent event) {
    return kWords.at(static_cast<std::size_t>(event)).toString();
}

text::FileError RunJournal::write(const QDateTime& at, RunEvent event, WallMinute planned,
                                  int position, const QString& entry, const QString& detail) {
    const QString flatEntry = flat(entry);
    if (event == RunEvent::CarriedOut)
        m_carriedOut.emplace(planned.count(), whenOf(flatEntry));
    const QString boot = flat(m_bootState().text());
    const QString line = text::generalDateText(at) + u'\t' + eventWord(event) + u'\t' +
                         text::wallMinuteText(planned) + u'\t' + QString::number(position) + u'\t' +
                         boot + u'\t' + flat(detail) + u'\t' + flatEntry +
                         QLatin1String(text::kCrLf);
    m_wroteUnread = m_wroteUnread || !m_read;
    if (m_read)
        m_lines.append({at, event, planned, position, text::BootState::fromText(boot), flat(detail),
                        flatEntry});
    const text::FileError error = text::appendToFile(m_path, text::encodeCp932(line), m_devices);
    return error.failed() && !std::exchange(m_failed, true) ? error : text::FileError{};
}

bool RunJournal::carriedOut(const QString& entry, WallMinute due) {
    if (!m_read)
        read();
    return m_carriedOut.contains({due.count(), whenOf(flat(entry))});
}

const QList<RunJournal::Line>& RunJournal::lines() {
    if (!m_read)
        read();
    return m_lines;
}

// A missing, damaged or foreign file only means that less is known: lines that cannot be
// read are passed over and counted.
RunJournal::Contents RunJournal::readFile(const QString& path, const text::FileDevices& devices) {
    Contents contents;
    QByteArray bytes;
    if (text::readWholeFile(path, bytes, devices).failed())
        return contents;
    const QStringList lines = text::splitLines(text::decodeCp932(bytes));
    QList<std::pair<WallMinute, QString>> kept;
    WallMinute newest;
    for (const QString& line : lines) {
        const QStringList fields = line.split(u'\t');
        const auto planned = fields.size() < 7 ? std::nullopt : plannedMinute(fields.at(2));
        const auto event = planned
                               ? std::find(kWords.begin(), kWords.end(), QStringView(fields.at(1)))
                               : kWords.end();
        const QDateTime at = planned ? text::parseGeneralDate(fields.at(0)) : QDateTime();
        if (event == kWords.end() || !at.isValid()) {
            contents.damaged += line.trimmed().isEmpty() ? 0 : 1;
            continue;
        }
        newest = std::max(newest, *planned);
        kept.append({*planned, line});
        contents.lines.append({at, static_cast<RunEvent>(event - kWords.begin()), *planned,
                               fields.at(3).toInt(), text::BootState::fromText(fields.at(4)),
                               fields.at(5), fields.mid(6).join(u'\t')});
    }
    if (bytes.size() <= kMaxBytes)
        return contents;
    // Cut back to the last days the file names; the clock may have been put back.
    const WallMinute oldest = newest.plus(-kKeepDays * WallMinute::kPerDay);
    QString text;
    for (const auto& [planned, line] : kept) {
        if (planned >= oldest)
            text += line + QLatin1String(text::kCrLf);
    }
    contents.lines.removeIf([oldest](const Line& line) { return line.planned < oldest; });
    contents.compacted = text::encodeCp932(text);
    contents.compact = true;
    return contents;
}

void RunJournal::read() {
    adopt(readFile(m_path, m_devices));
}

void RunJournal::adopt(Contents contents) {
    if (std::exchange(m_read, true))
        return;
    for (const Line& line : contents.lines) {
        if (line.event == RunEvent::CarriedOut)
            m_carriedOut.emplace(line.planned.count(), whenOf(line.entry));
    }
    // Lines this start wrote before the file was read are in the file already.
    m_lines = std::move(contents.lines);
    m_damaged = contents.damaged;
    // Cutting back now would drop what this start wrote since the file was read.
    if (contents.compact && !m_wroteUnread)
        static_cast<void>(text::replaceFile(m_path, contents.compacted, m_devices));
}

} // namespace tovik::scheduler
