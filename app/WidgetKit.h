#pragma once
// Small widget pieces the main window is built from.

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QStringList>

#include <string>
#include <vector>

class QCheckBox;
class QPushButton;

namespace vellaro {

// A drop-down list that never accepts typed text. Like a read-only choice list
// it can show a label that is not among its choices (a column of a folder read
// earlier), and reading it gives the label shown. It asks for the width of its
// longest label, grows with the window, and shows the label shown (and each
// listed one) whole as a tooltip; it may shrink down to a set number of
// average characters when the window is narrow.
class ChoiceCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit ChoiceCombo(QWidget *parent = nullptr);

    // The least width, in average characters of the widget's font.
    void set_min_chars(int chars);
    QSize minimumSizeHint() const override;

    // Replaces the choices; the label shown stays as it was. Each choice's
    // tooltip is its label.
    void set_choices(const QStringList &labels);
    // The choices' tooltips, in choice order; the combo's own tooltip is
    // always the chosen item's.
    void set_item_tooltips(const QStringList &tooltips);
    // Shows `label`, choosing it when it is one of the choices.
    void show_label(const QString &label);
    // The label shown, or empty text when nothing is chosen.
    QString label() const;
    QStringList choices() const;

private:
    void follow_label();
    int min_width_ = 0;
};

// A label that reports a press of the left mouse button.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// A row of widgets side by side that all fill the row's height and share the
// width beyond their natural widths equally (not the whole width equally).
class SharedExtraRow : public QLayout
{
public:
    explicit SharedExtraRow(QWidget *parent = nullptr);
    ~SharedExtraRow() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;

private:
    QSize total(bool minimum) const;
    QList<QLayoutItem *> items_;
};

// The boolean behind a check box: reading and setting it is not a click.
struct BoundBool
{
    QCheckBox *box = nullptr;
    bool get() const;
    void set(bool on) const;
};

QStringList to_qt_list(const std::vector<std::string> &labels);

// `widget` with empty margins around it, as one layout item.
QLayout *padded(QWidget *widget, int left, int top, int right, int bottom,
                Qt::Alignment alignment = {});

// A button's width counted in average characters of its font.
void set_char_width(QPushButton *button, int chars);

} // namespace vellaro
