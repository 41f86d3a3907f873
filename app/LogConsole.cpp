// The log console widget: its colours, its lines and how it follows the end.

#include "LogConsole.h"

#include <QFont>
#include <QPalette>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextOption>

namespace vellaro {

std::optional<QColor> log_tag_colour(LogTag tag)
{
    switch (tag) {
    case LogTag::Info:
        return QColor(0x00, 0xFF, 0x00);
    case LogTag::Warn:
        return QColor(0xFF, 0xFF, 0x00);
    case LogTag::Error:
        return QColor(0xFF, 0x55, 0x55);
    case LogTag::Debug:
        return QColor(0x00, 0xFF, 0xFF);
    case LogTag::None:
        break;
    }
    return std::nullopt;
}

LogConsole::LogConsole(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFont(QFont(QStringLiteral("Consolas"), 10));
    QPalette colours = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::black);
        colours.setColor(group, QPalette::Text, Qt::white);
    }
    setPalette(colours);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LogConsole::append_line(const QString &msg, LogTag tag)
{
    QString text = msg;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text += QLatin1Char('\n');

    QTextCharFormat format;
    if (const auto colour = log_tag_colour(tag))
        format.setForeground(*colour);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The empty last block becomes the first line of this message: it carries
    // the tag even when the line stays empty.
    cursor.setBlockCharFormat(format);
    cursor.insertText(text, format);

    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

QSize LogConsole::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int margins = 2 * (frameWidth() + static_cast<int>(document()->documentMargin()));
    return {QPlainTextEdit::sizeHint().width(), kVisibleLines * metrics.lineSpacing() + margins};
}

} // namespace vellaro
