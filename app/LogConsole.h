#pragma once
// The log console: a read-only, black, coloured, never-trimmed line list.

#include "Log.h"

#include <QColor>
#include <QPlainTextEdit>

#include <optional>

namespace vellaro {

// Text colour of a log tag; none for untagged lines (the console's white).
std::optional<QColor> log_tag_colour(LogTag tag);

class LogConsole : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kVisibleLines = 15;

    explicit LogConsole(QWidget *parent = nullptr);

    // Appends `msg` and one line break, all in the tag's colour, and scrolls to
    // the end. CR LF and lone CR inside the message count as line breaks.
    void append_line(const QString &msg, LogTag tag);

    QSize sizeHint() const override;
};

} // namespace vellaro
