// One window as the tests drive it, built as main() builds it: a fresh application folder, a
// set clock, a recording power backend and message boxes answered by the test.
#pragma once

#include "support/fixedclock.h"
#include "support/recordingbackend.h"
#include "support/recordingpresenter.h"
#include "ui/application.h"
#include "ui/form1.h"
#include "ui/views.h"

#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace tovik::testing {

// Tovik as the start-up routine wires it; -> reaches its window.
class Window {
public:
    Window() = default;
    explicit Window(std::unique_ptr<ui::Application> app) : m_app(std::move(app)) {}
    ui::Form1* operator->() const { return &m_app->form(); }
    ui::Form1& operator*() const { return m_app->form(); }
    ui::Form1* get() const { return m_app ? &m_app->form() : nullptr; }
    ui::Application& app() const { return *m_app; }
    explicit operator bool() const { return m_app != nullptr; }
    void reset() { m_app.reset(); }

private:
    std::unique_ptr<ui::Application> m_app;
};

// TXT_MAIL(0)..(4) of the window.
inline ui::MailFieldsView mailFields(const Window& form) {
    return {form->TXT_MAIL_LINE, form->TXT_MAIL_BODY};
}

class WindowFixture {
public:
    explicit WindowFixture(QDateTime now = QDateTime(QDate(2026, 12, 6), QTime(12, 30, 15)))
        : clock(std::move(now)), presenter(std::make_shared<RecordingPresenter>()) {}

    QString file(const QString& name) const { return dir.filePath(name); }
    QString folder() const { return dir.path(); }

    // The window over this fixture's folder (or another), not yet loaded.
    Window create(power::PowerBackend* backend = nullptr, const QString& otherFolder = {}) {
        Window form(std::make_unique<ui::Application>(
            ui::Services{clock, backend ? *backend : power,
                         app::AppPaths(otherFolder.isEmpty() ? dir.path() : otherFolder)}));
        form->setPresenter(presenter);
        return form;
    }

    // Created and loaded; ticks are driven by hand.
    Window start(power::PowerBackend* backend = nullptr, const QString& otherFolder = {}) {
        auto form = create(backend, otherFolder);
        form->TIM_MAIN->stop();
        form->Form_Load();
        return form;
    }

    QTemporaryDir dir;
    FixedClock clock;
    RecordingBackend power;
    std::shared_ptr<RecordingPresenter> presenter;
};

} // namespace tovik::testing
