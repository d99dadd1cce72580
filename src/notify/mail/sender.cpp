#include "notify/mail/sender.h"

#include "notify/mail/mailinput.h"

#include <QScopeGuard>
#include <QThread>

namespace tovik::mail {

namespace {

// The store's answer, read before the worker starts; the worker never reaches the store.
class ReadAhead final : public SecretStore {
public:
    explicit ReadAhead(Lookup lookup) : m_lookup(std::move(lookup)) {}
    [[nodiscard]] Lookup read(const QString&) override { return m_lookup; }
    // Never called: only a password asked for is written, and a background send never asks.
    [[nodiscard]] std::optional<QString> write(const QString&, const QString&) override {
        return QStringLiteral("書き込めません");
    }
    void remove(const QString&) override {}

private:
    Lookup m_lookup;
};

// The login's password as the store has it now, or nullptr when the send needs none.
std::shared_ptr<ReadAhead> readAhead(const Message& message, const SendOptions& options) {
    const auto server = parseServerField(message.server);
    if (!server || server->user.isEmpty() || !options.secrets)
        return nullptr;
    return std::make_shared<ReadAhead>(
        options.secrets->read(secretKey(server->user, server->host)));
}

} // namespace

Sender::Sender() = default;

Sender::~Sender() {
    if (m_worker)
        m_worker->wait();
}

void Sender::send(Message message, QDateTime date, SendOptions options, Done done) {
    m_waiting.push_back({std::move(message), std::move(date), std::move(options), std::move(done)});
    // A send asked for from inside the one under way is taken by the loop below.
    if (m_busy)
        return;
    m_busy = true;
    const auto idle = qScopeGuard([this] { m_busy = false; });
    while (!m_waiting.empty()) {
        const Request request = std::move(m_waiting.front());
        m_waiting.pop_front();
        const Outcome outcome = sendNotification(request.message, request.date, request.options);
        if (request.done)
            request.done(outcome);
    }
    startBackgroundSoon();
}

void Sender::sendInBackground(Message message, QDateTime date, SendOptions options, Done done) {
    m_background.push_back(
        {std::move(message), std::move(date), std::move(options), std::move(done)});
    startBackgroundSoon();
}

// From the event loop, not inside the caller: the store's read may take a while.
void Sender::startBackgroundSoon() {
    if (!m_background.empty())
        QMetaObject::invokeMethod(
            &m_context, [this] { startBackground(); }, Qt::QueuedConnection);
}

void Sender::startBackground() {
    if (m_busy || m_backgroundBusy || m_background.empty())
        return;
    m_backgroundBusy = true;
    Request request = std::move(m_background.front());
    m_background.pop_front();
    // The store may run the event loop: a send asked for meanwhile finds this one begun.
    auto answer = readAhead(request.message, request.options);
    SendOptions options = std::move(request.options);
    options.secrets = answer.get();
    options.askPassword = {};
    m_backgroundDone = std::move(request.done);
    m_worker.reset(
        QThread::create([this, answer, options = std::move(options),
                         message = std::move(request.message), date = std::move(request.date)] {
            const Outcome outcome = sendNotification(message, date, options);
            QMetaObject::invokeMethod(
                &m_context, [this, outcome] { backgroundDone(outcome); }, Qt::QueuedConnection);
        }));
    m_worker->start();
}

void Sender::backgroundDone(const Outcome& outcome) {
    // Its last step was to post this.
    m_worker->wait();
    m_worker.reset();
    if (const Done done = std::exchange(m_backgroundDone, nullptr))
        done(outcome);
    m_backgroundBusy = false;
    startBackground();
}

} // namespace tovik::mail
