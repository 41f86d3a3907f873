#pragma once
// Helpers for the window tests: an application on a scratch folder, the
// console's lines with their colours, and message boxes closed as they open.

#include "BatchConverterApp.h"
#include "LogConsole.h"

#include <QApplication>
#include <QColor>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <QtCore/qtestsupport_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace vellaro::apptest {

// Scenarios run in a child process of the test executable (see qt_test_main.cpp):
// the environment variable VELLARO_APP_TEST_CHILD names the scenario.
using ChildScenario = int (*)();
bool register_child_scenario(const char *name, ChildScenario scenario);
inline constexpr const char *kChildScenarioVar = "VELLARO_APP_TEST_CHILD";

struct ConsoleLine
{
    QString text;
    std::optional<QColor> colour; // none: the console's default (white)
    friend bool operator==(const ConsoleLine &, const ConsoleLine &) = default;
    friend void PrintTo(const ConsoleLine &line, std::ostream *os)
    {
        *os << '"' << line.text.toStdString() << "\" "
            << (line.colour ? line.colour->name().toStdString() : std::string("default"));
    }
};

inline std::optional<QColor> block_colour(const QTextBlock &block)
{
    QTextCharFormat format = block.charFormat();
    if (block.begin() != block.end())
        format = block.begin().fragment().charFormat();
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        return std::nullopt;
    return format.foreground().color();
}

// The console's lines: every block but the empty one after the last line break.
inline std::vector<ConsoleLine> console_lines(const LogConsole *console)
{
    std::vector<ConsoleLine> lines;
    const QTextDocument *doc = console->document();
    for (QTextBlock b = doc->begin(); b.isValid() && b != doc->lastBlock(); b = b.next())
        lines.push_back({b.text(), block_colour(b)});
    return lines;
}

inline std::vector<QString> console_texts(const LogConsole *console)
{
    std::vector<QString> texts;
    for (const ConsoleLine &line : console_lines(console))
        texts.push_back(line.text);
    return texts;
}

// A window with its application object over a scratch program folder.
struct Window
{
    explicit Window(const fs::path &base, bool has_geometry = true)
        : root(std::make_unique<QWidget>())
        , app(std::make_unique<BatchConverterApp>(root.get(), AppPaths::under(base), has_geometry))
    {
    }
    ~Window()
    {
        app.reset();
        root.reset();
    }
    // Waits until the start-up check has run (the region line or nothing more to come).
    void wait_for_startup_check() { QTest::qWait(300); }

    std::unique_ptr<QWidget> root;
    std::unique_ptr<BatchConverterApp> app;
};

struct BoxSeen
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QString informative = {};
};

// Runs `action` (and then the event loop until `until` holds); every message
// box that opens meanwhile is recorded and closed.
inline std::vector<BoxSeen> closing_boxes(
    const std::function<void()> &action, const std::function<bool()> &until = [] { return true; })
{
    std::vector<BoxSeen> seen;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&seen] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible()) {
                seen.push_back(
                    {box->windowTitle(), box->text(), box->icon(), box->informativeText()});
                box->done(QMessageBox::Ok);
            }
        }
    });
    closer.start();
    action();
    (void)QTest::qWaitFor(until, 60000);
    closer.stop();
    return seen;
}

} // namespace vellaro::apptest
