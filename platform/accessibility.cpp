// SPDX-License-Identifier: MIT
// What a screen reader learns of the program.
#include "platform/accessibility.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHash>
#include <QInputMethodQueryEvent>

#include <algorithm>

namespace morvelt {

// An object of the notification role that holds the text while it is shown.
class Notice : public QWidget {
    Q_OBJECT
public:
    explicit Notice(QWidget& window) : QWidget(&window)
    {
        setGeometry(0, 0, 0, 0);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Not shown with its window: only an announcement shows it.
        hide();
    }
};

namespace {

// The interface of AccessibleLineEdit: what Qt's own (private) one for a line edit does, with the
// attribute run and the boundaries at the end of the text mended.
class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    QLineEdit* lineEdit() const { return static_cast<QLineEdit*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value && !lineEdit()->text().isEmpty())
            return lineEdit()->text();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t == QAccessible::Value)
            lineEdit()->setText(text);
        else
            QAccessibleWidget::setText(t, text);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !lineEdit()->isReadOnly();
        state.readOnly = lineEdit()->isReadOnly();
        state.selectableText = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Text
    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset > endOffset)
            return {};
        return lineEdit()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(lineEdit()->text().size()); }
    int cursorPosition() const override { return lineEdit()->cursorPosition(); }
    void setCursorPosition(int position) override { lineEdit()->setCursorPosition(position); }
    int selectionCount() const override { return lineEdit()->hasSelectedText() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !lineEdit()->hasSelectedText())
            return;
        *startOffset = lineEdit()->selectionStart();
        *endOffset = lineEdit()->selectionEnd();
    }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            lineEdit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            lineEdit()->setSelection(startOffset, endOffset - startOffset);
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        lineEdit()->setCursorPosition(endIndex);
        lineEdit()->setCursorPosition(startIndex);
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return lineEdit()->cursorPositionAt(lineEdit()->mapFromGlobal(point));
    }
    // A character's box on the screen: its advance from the caret, whose place the field tells
    // (scrolled as the field is).
    QRect characterRect(int offset) const override
    {
        const QString all = lineEdit()->text();
        if (offset < 0 || offset >= all.size())
            return {};
        QInputMethodQueryEvent query(Qt::ImCursorRectangle);
        QCoreApplication::sendEvent(lineEdit(), &query);
        const QRect caret = query.value(Qt::ImCursorRectangle).toRect();
        const QFontMetrics metrics(lineEdit()->font());
        const int cursor = lineEdit()->cursorPosition();
        const int x = caret.x() + metrics.horizontalAdvance(all.left(offset))
                      - metrics.horizontalAdvance(all.left(cursor));
        const QRect box(x, caret.y(), metrics.horizontalAdvance(all.mid(offset, 1)),
                        metrics.height());
        return box.translated(lineEdit()->mapToGlobal(QPoint(0, 0)));
    }
    // One run without attributes over the whole text. Qt's empty run at the start makes Orca
    // read the line without its last character ("6" as nothing, ".../index.php" as
    // ".../index.ph").
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = std::max(characterCount(), offset);
        return {};
    }
    // Qt 6.4 never returns from the word or the sentence at the very end of the text: its
    // boundary finder finds no boundary after the end and is asked again for ever. There the word
    // or sentence is the last one, which starts before the end.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override
    {
        offset = atCursor(offset);
        const int length = characterCount();
        const bool byFinder = boundaryType == QAccessible::WordBoundary
                              || boundaryType == QAccessible::SentenceBoundary;
        if (byFinder && length > 0 && (offset == -1 || offset == length))
            offset = length - 1;
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override
    {
        return QAccessibleTextInterface::textBeforeOffset(atCursor(offset), boundaryType,
                                                          startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override
    {
        return QAccessibleTextInterface::textAfterOffset(atCursor(offset), boundaryType,
                                                         startOffset, endOffset);
    }

    // The offset -2 stands for the caret's place, which Qt's base interface does not know.
    int atCursor(int offset) const { return offset == -2 ? cursorPosition() : offset; }

    // Editable text
    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        if (lineEdit()->isReadOnly() || startOffset < 0 || startOffset > endOffset)
            return;
        QString all = lineEdit()->text();
        lineEdit()->setText(all.replace(startOffset, endOffset - startOffset, text));
        lineEdit()->setCursorPosition(int(startOffset + text.size()));
    }
};

// The classes of the windows that SetWindowRole was called for, by their names.
QHash<QString, QAccessible::Role>& windowRoles()
{
    static QHash<QString, QAccessible::Role> roles;
    return roles;
}

// Qt asks it for each class of an object, the most derived first.
QAccessibleInterface* accessibleOf(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String(Notice::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    if (className == QLatin1String(AccessibleLineEdit::staticMetaObject.className()))
        return new LineEditAccessible(static_cast<QLineEdit*>(widget));
    const auto role = windowRoles().constFind(className);
    if (role != windowRoles().cend())
        return new QAccessibleWidget(widget, *role);
    return nullptr;
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleOf);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void SetWindowRole(QWidget& window, QAccessible::Role role)
{
    installFactory();
    windowRoles().insert(QLatin1String(window.metaObject()->className()), role);
}

AccessibleLineEdit::AccessibleLineEdit(QWidget* parent) : QLineEdit(parent)
{
    installFactory();
}

Announcer::Announcer(QWidget& window) : QObject(&window)
{
    installFactory();
    for (Notice*& notice : notices_)
        notice = new Notice(window);
}

void Announcer::Announce(const QString& text)
{
    Notice* notice = notices_[next_];
    Notice* previous = notices_[(next_ + notices_.size() - 1) % notices_.size()];
    next_ = (next_ + 1) % notices_.size();
    notice->hide(); // so that being shown is news, also to an object that was shown already
    notice->setAccessibleName(text);
    notice->show();
    previous->hide();
}

} // namespace morvelt

#include "accessibility.moc"
