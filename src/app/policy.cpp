// The policy's settings, from policy.ini's text or the registry's values, and the settled
// re-reads both platforms' watches share.
#include "policy.h"
#include "policy_p.h"

#include "schedule/entrytext.h"

#include "text/cp932.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <utility>

namespace tovik::app {

namespace policydetail {

namespace {

// Long enough for the editor's bursts (save to a temporary, rename), short enough to feel live.
constexpr int kSettleMs = 250;

const std::array<QString, 3> kSections{u"Schedule"_qs, u"Mail"_qs, u"Warnings"_qs};

bool isTrue(const QString& value, bool* ok) {
    const QString v = value.trimmed();
    *ok = true;
    if (v.compare(u"true"_qs, Qt::CaseInsensitive) == 0 || v == u"1"_qs)
        return true;
    if (v.compare(u"false"_qs, Qt::CaseInsensitive) == 0 || v == u"0"_qs)
        return false;
    *ok = false;
    return false;
}

std::optional<QList<int>> minutesOf(const QString& value) {
    static const QRegularExpression blanks(u"\\s+"_qs);
    QList<int> minutes;
    for (const QString& word : value.split(blanks, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int m = word.toInt(&ok);
        if (!ok || m < 1 || m > 60 || (!minutes.isEmpty() && m >= minutes.last()))
            return std::nullopt;
        minutes.append(m);
    }
    if (minutes.isEmpty())
        return std::nullopt;
    return minutes;
}

bool sameRead(const PolicyRead& a, const PolicyRead& b) {
    return a.policy == b.policy && a.error == b.error;
}

} // namespace

PolicyRead policyError(const QString& source, const QString& why) {
    return {std::nullopt, u"ポリシー %1 を使えません: %2"_qs.arg(source, why)};
}

bool isPolicySection(const QString& name) {
    return std::any_of(kSections.begin(), kSections.end(), [&](const QString& known) {
        return known.compare(name, Qt::CaseInsensitive) == 0;
    });
}

PolicyRead unknownSection(const QString& source, const QString& name) {
    return policyError(source,
                       u"不明なセクション [%1] があります（綴りを確かめてください）"_qs.arg(name));
}

PolicyRead policyFromSettings(const QList<Setting>& settings, const QString& source) {
    static const QStringList mailKeys{u"Server"_qs, u"Recipient"_qs, u"Sender"_qs, u"Subject"_qs};
    const auto is = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    };
    Policy policy;
    policy.source = source;
    QList<std::pair<int, QString>> entries;
    QSet<QString> seen;
    // Entries first and without the regular expression: an office may list a thousand, and
    // Tovik's start waits for them. A repeated number is caught once they are sorted.
    const auto entryNumber = [&is](const Setting& s) {
        const QStringView digits = QStringView(s.key).mid(5);
        if (s.key.size() < 6 || s.key.size() > 14 || !is(s.section, u"Schedule"_qs) ||
            QStringView(s.key).left(5).compare(u"Entry", Qt::CaseInsensitive) != 0 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return 0;
        return digits.toInt();
    };
    for (const Setting& s : settings) {
        if (const int number = entryNumber(s); number > 0) {
            const qsizetype action = s.value.indexOf(u',') + 1;
            const qsizetype options = action > 0 ? s.value.indexOf(u',', action) + 1 : 0;
            if (options == 0)
                return policyError(
                    source, u"[%1] %2 には「いつ,動作,オプション」の三つの欄がいります"_qs.arg(
                                s.section, s.key));
            // A line no tick would ever find due, or with an unknown action, would sit in every
            // list and never run: the administrator hears of it instead.
            const QString when = s.value.left(action - 1);
            const QString word = s.value.mid(action, options - action - 1);
            if (!schedule::parseWhenText(when) || !schedule::actionFor(word))
                return policyError(source, u"[%1] %2 は実行できる項目ではありません（いつ「%3」、"
                                           u"動作「%4」）"_qs.arg(s.section, s.key, when, word));
            entries.append({number, s.value});
            continue;
        }
        const QString name = u"[%1] %2"_qs.arg(s.section, s.key);
        if (s.section.isEmpty())
            return policyError(source, u"セクションの外に設定 %1 があります"_qs.arg(s.key));
        if (!isPolicySection(s.section))
            return unknownSection(source, s.section);
        const QString folded = name.toCaseFolded();
        if (seen.contains(folded))
            return policyError(source, u"%1 が二度書かれています"_qs.arg(name));
        seen.insert(folded);

        Allowed* allowed = nullptr;
        if (is(s.section, u"Schedule"_qs)) {
            if (is(s.key, u"AllowOwnEntries"_qs))
                allowed = &policy.ownEntries;
            else if (is(s.key, u"AllowCancel"_qs))
                allowed = &policy.cancel;
            else if (is(s.key, u"AllowPostpone"_qs))
                allowed = &policy.postpone;
        } else if (is(s.section, u"Mail"_qs)) {
            const auto at = std::find_if(mailKeys.begin(), mailKeys.end(),
                                         [&](const QString& k) { return is(k, s.key); });
            if (at != mailKeys.end()) {
                policy.mail.at(static_cast<std::size_t>(at - mailKeys.begin())) = s.value;
                continue;
            }
        } else if (is(s.key, u"Minutes"_qs)) {
            policy.warningMinutes = minutesOf(s.value);
            if (!policy.warningMinutes)
                return policyError(
                    source, u"%1 は 1〜60 の分を大きい順に空白で区切って書きます（%2）"_qs.arg(
                                name, s.value));
            continue;
        }
        if (allowed == nullptr)
            return policyError(source,
                               u"不明な設定 %1 があります（綴りを確かめてください）"_qs.arg(name));
        bool ok = false;
        *allowed = isTrue(s.value, &ok) ? Allowed::Allowed : Allowed::Forbidden;
        if (!ok)
            return policyError(source,
                               u"%1 は true、false、1、0 のどれかです（%2）"_qs.arg(name, s.value));
    }
    // By number, not by text: Entry10 comes after Entry9.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries.at(i).first == entries.at(i - 1).first)
            return policyError(source, u"Entry%1 が二度書かれています"_qs.arg(entries.at(i).first));
        policy.entries.append(entries.at(i).second);
    }
    return {policy, {}};
}

SettledReads::SettledReads(PolicyWatch* watch, std::function<void()> beforeRead) {
    qRegisterMetaType<PolicyRead>();
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSettleMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                     [this, watch, beforeRead = std::move(beforeRead)] {
                         if (beforeRead)
                             beforeRead();
                         PolicyRead read = readPolicy();
                         if (sameRead(read, m_last))
                             return;
                         m_last = std::move(read);
                         emit watch->changed(m_last);
                     });
}

void SettledReads::begin() {
    m_last = readPolicy();
}

void SettledReads::changeSeen() {
    m_timer.start();
}

} // namespace policydetail

using policydetail::policyError;

PolicyRead parsePolicyIni(const QByteArray& bytes, const QString& source) {
    if (bytes.size() > policydetail::kMaxPolicyBytes)
        return policyError(source, u"1 MB を超えています"_qs);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        bool ok = true;
        text = text::decodeCp932(bytes, &ok);
        if (!ok)
            return policyError(source, u"文字コードが UTF-8 でも CP932 でもありません"_qs);
    }
    QList<policydetail::Setting> settings;
    QString section;
    // Views into the text, and a line's number written out only for an error: a thousand
    // managed entries are read before the window appears.
    int number = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(start, end - start).trimmed();
        start = end + 1;
        ++number;
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        const auto where = [number] { return u"%1 行目"_qs.arg(number); };
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return policyError(source,
                                   u"%1 のセクション名が ] で閉じていません"_qs.arg(where()));
            section = line.sliced(1, line.size() - 2).trimmed().toString();
            // A section without keys is still a typo to tell.
            if (!policydetail::isPolicySection(section))
                return policydetail::unknownSection(source, section);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            return policyError(source, u"%1 は「名前=値」ではありません（%2）"_qs.arg(
                                           where(), line.left(40).toString()));
        QStringView value = line.sliced(eq + 1).trimmed();
        if (value.startsWith(u'"')) {
            if (value.size() < 2 || !value.endsWith(u'"'))
                return policyError(source, u"%1 の引用符が閉じていません"_qs.arg(where()));
            value = value.sliced(1, value.size() - 2);
        }
        settings.append({section, line.left(eq).trimmed().toString(), value.toString()});
    }
    return policydetail::policyFromSettings(settings, source);
}

} // namespace tovik::app
