#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace kt83::test {

// Finds widgets by their objectName and works them as a user would. A missing widget or a text
// a list does not hold fails the test that asked for it.

template <class W = QWidget>
W* child(const QObject* parent, const QString& name) {
    auto* w = parent->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

inline QLineEdit* box(const QObject* parent, const QString& name) { return child<QLineEdit>(parent, name); }

// Not hidden by the window itself (the window need not be on screen).
inline bool shown(const QObject* parent, const QString& name) {
    auto* w = child<QWidget>(parent, name);
    return w && !w->isHidden();
}

inline void click(const QObject* parent, const QString& button) {
    if (auto* b = child<QAbstractButton>(parent, button)) b->click();
}

// Selects the entry with this text; an empty text leaves the list without a selection.
inline void choose(const QObject* parent, const QString& list, const QString& text) {
    auto* c = child<QComboBox>(parent, list);
    if (!c) return;
    c->setCurrentIndex(c->findText(text));
    EXPECT_EQ(c->currentText(), text) << list.toStdString() << " has no " << text.toStdString();
}

}  // namespace kt83::test
