#pragma once
// Helpers for the window tests: an application on a scratch folder, the
// console's lines with their colours, and message boxes closed as they open.

#include "BatchConverterApp.h"
#include "LogConsole.h"

#include <QApplication>
#include <QColor>
#include <QMessageBox>
#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <QtCore/qtestsupport_core.h>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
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

// How a child scenario ended: ended at all (within the time), normally, its
// exit code and what it printed.
struct ChildEnd
{
    bool finished = false;
    bool normal = false;
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the child scenario `name` of this test program with `env` added to
// the environment (offscreen unless `env` names a platform), up to two minutes.
inline ChildEnd run_child_scenario(const char *name,
                                   const std::vector<std::pair<QString, QString>> &env = {})
{
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QString::fromLatin1(kChildScenarioVar), QString::fromLatin1(name));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto &[key, value] : env)
        e.insert(key, value);
    child.setProcessEnvironment(e);
    child.start(QCoreApplication::applicationFilePath(), {});
    ChildEnd end;
    end.finished = child.waitForStarted(60000) && child.waitForFinished(120000);
    end.normal = child.exitStatus() == QProcess::NormalExit;
    end.exit_code = child.exitCode();
    end.out = child.readAllStandardOutput().toStdString();
    end.err = child.readAllStandardError().toStdString();
    return end;
}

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

// Waits until the window's start-up check has run (on a timer of its own,
// late on a loaded machine), so that its lines come before those of what the
// test does next.
inline void wait_for_startup_check(const BatchConverterApp &app)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.startup_checked; }, 60000))
        << "the window's start-up check did not run within 60 s";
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
    // Waits until the start-up check has run, so that its lines come before
    // those of what the test does next.
    void wait_for_startup_check() { apptest::wait_for_startup_check(*app); }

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
