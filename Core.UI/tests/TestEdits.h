// Fixtures of the edit tests: a business element with a caption, a hint and its own GUID, and
// a small form (an edit under test between two plain edits) shown active, so that focus moves
// and key presses reach the edits as they reach them when a user works the form.
#pragma once

#include "Core.UI/tests/GridFixtures.h"
#include "core/Guid.h"
#include "core/uBaseClass.h"
#include "core/uinterface.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace kv {

class TEditElement : public TLifeObject, public virtual IElement {
public:
    explicit TEditElement(QString caption, QString hint = {})
        : FIID(CreateRandomGUID()), FCaption(std::move(caption)), FHint(std::move(hint)) {}
    TGUID IID() override { return FIID; }
    QString Caption() override { return FCaption; }
    QString Hint() override { return FHint; }
    QString TypeName() override { return QStringLiteral("往来单位"); }

private:
    TGUID FIID;
    QString FCaption;
    QString FHint;
};

inline Ref<IElement> NewElement(const QString& caption, const QString& hint = {}) {
    return Ref<IElement>(new TEditElement(caption, hint));
}

// Types the text into the widget: ASCII as key clicks, every other character as the commit
// string of an input method, as Chinese and full-width input arrives.
inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 128) {
            QTest::keyClicks(widget, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(widget, &commit);
        }
}

// The edit under test sits between Before and After; the form is deleted with the fixture.
template <class E>
struct TEditForm {
    TEditForm() {
        TestApp();
        Form = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(Form.get());
        Before = new QLineEdit;
        Edit = new E;
        After = new QLineEdit;
        layout->addWidget(Before);
        layout->addWidget(Edit);
        layout->addWidget(After);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(13);
        Form->setFont(font);
        Form->resize(220, 110);
        ShowActive(Form.get());
        Before->setFocus();
        QCoreApplication::processEvents();
    }

    // Focus into the edit, as the Tab key brings it.
    void Enter() {
        Edit->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    // Focus on to the next field of the form.
    void Leave() {
        After->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    // Enters the edit, replaces its text by typing, and stays.
    void Type(const QString& text) {
        Enter();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        TypeText(QApplication::focusWidget(), text);
    }

    std::unique_ptr<QWidget> Form;
    QLineEdit* Before = nullptr;
    E* Edit = nullptr;
    QLineEdit* After = nullptr;
};

} // namespace kv
