// The small widget pieces the main window is built from.

#include "WidgetKit.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace vellaro {

ChoiceCombo::ChoiceCombo(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QComboBox::currentIndexChanged, this, &ChoiceCombo::follow_label);
}

void ChoiceCombo::set_min_chars(int chars)
{
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = false;
    const QFontMetrics metrics(font());
    const QSize text(chars * metrics.averageCharWidth(), metrics.height());
    min_width_ = style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this).width();
    setMinimumWidth(min_width_);
    updateGeometry();
}

QSize ChoiceCombo::minimumSizeHint() const
{
    QSize hint = QComboBox::minimumSizeHint();
    if (min_width_ > 0)
        hint.setWidth(min_width_);
    return hint;
}

void ChoiceCombo::follow_label()
{
    // The chosen item's own tooltip (set_choices makes it its label).
    setToolTip(currentIndex() >= 0 ? itemData(currentIndex(), Qt::ToolTipRole).toString()
                                   : label());
}

void ChoiceCombo::set_item_tooltips(const QStringList &tooltips)
{
    for (int i = 0; i < count() && i < tooltips.size(); ++i)
        setItemData(i, tooltips[i], Qt::ToolTipRole);
    follow_label();
}

void ChoiceCombo::set_choices(const QStringList &labels)
{
    const QString shown = label();
    clear();
    addItems(labels);
    for (int i = 0; i < count(); ++i)
        setItemData(i, itemText(i), Qt::ToolTipRole);
    show_label(shown);
}

void ChoiceCombo::show_label(const QString &text)
{
    const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A label outside the choices is shown as the placeholder of "no choice".
    setPlaceholderText(index >= 0 ? QString() : text);
    setCurrentIndex(index);
    follow_label();
}

QString ChoiceCombo::label() const
{
    return currentIndex() >= 0 ? currentText() : placeholderText();
}

QStringList ChoiceCombo::choices() const
{
    QStringList labels;
    for (int i = 0; i < count(); ++i)
        labels << itemText(i);
    return labels;
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

SharedExtraRow::SharedExtraRow(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

SharedExtraRow::~SharedExtraRow()
{
    while (!items_.isEmpty())
        delete items_.takeFirst();
}

void SharedExtraRow::addItem(QLayoutItem *item)
{
    items_.append(item);
}

int SharedExtraRow::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem *SharedExtraRow::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *SharedExtraRow::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize SharedExtraRow::total(bool minimum) const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : items_) {
        const QSize s = minimum ? item->minimumSize() : item->sizeHint();
        width += s.width();
        height = std::max(height, s.height());
    }
    if (!items_.isEmpty())
        width += spacing() * static_cast<int>(items_.size() - 1);
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize SharedExtraRow::sizeHint() const
{
    return total(false);
}

QSize SharedExtraRow::minimumSize() const
{
    return total(true);
}

Qt::Orientations SharedExtraRow::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

void SharedExtraRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const int n = static_cast<int>(items_.size());
    if (n == 0)
        return;
    const QRect area = rect.marginsRemoved(contentsMargins());
    int natural = 0;
    for (const QLayoutItem *item : items_)
        natural += item->sizeHint().width();
    const int extra = area.width() - spacing() * (n - 1) - natural;
    // Split the extra (or missing) width into n shares; the first items take
    // the remainder pixels.
    const int share = extra >= 0 ? extra / n : -((-extra + n - 1) / n);
    int remainder = extra - share * n;
    int x = area.x();
    for (QLayoutItem *item : items_) {
        int width = item->sizeHint().width() + share;
        if (remainder > 0) {
            ++width;
            --remainder;
        }
        width = std::max(width, item->minimumSize().width());
        item->setGeometry(QRect(x, area.y(), width, area.height()));
        x += width + spacing();
    }
}

bool BoundBool::get() const
{
    return box->isChecked();
}

void BoundBool::set(bool on) const
{
    box->setChecked(on);
}

QStringList to_qt_list(const std::vector<std::string> &labels)
{
    QStringList list;
    for (const std::string &label : labels)
        list << QString::fromStdString(label);
    return list;
}

QLayout *padded(QWidget *widget, int left, int top, int right, int bottom, Qt::Alignment alignment)
{
    auto *box = new QHBoxLayout;
    box->setContentsMargins(left, top, right, bottom);
    box->setSpacing(0);
    box->addWidget(widget, 0, alignment);
    return box;
}

void set_char_width(QPushButton *button, int chars)
{
    // Measured for an empty text: some styles widen short labels otherwise.
    QStyleOptionButton option;
    option.initFrom(button);
    const QFontMetrics metrics(button->font());
    const QSize text(chars * metrics.averageCharWidth(), metrics.height());
    button->setFixedWidth(
        button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button).width());
}

} // namespace vellaro
