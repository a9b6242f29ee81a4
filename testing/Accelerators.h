#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QStringList>
#include <QWidget>

// The letter that "&" marks in a control's text, lower case; empty when there is none.
inline QString AcceleratorLetter(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i; // "&&" is a plain ampersand
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// Letters that more than one control of the window claims, each with the controls' texts.
inline QStringList AcceleratorClashes(const QWidget* window) {
    QMap<QString, QStringList> owners;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window) continue;
        QString text;
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            text = b->text();
        else if (const auto* g = qobject_cast<const QGroupBox*>(w))
            text = g->title();
        else if (const auto* l = qobject_cast<const QLabel*>(w); l && l->buddy())
            text = l->text();
        if (const QString letter = AcceleratorLetter(text); !letter.isEmpty())
            owners[letter] << text;
    }
    QStringList clashes;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1) clashes << it.key() + ": " + it.value().join(" / ");
    return clashes;
}
