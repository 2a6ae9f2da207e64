// Enter in a window as a user meets it: buttons clicked with the mouse (the
// click puts the focus on them), then Enter pressed where the focus is. A
// wizard is stepped forward with Next and back with Back; after every step
// the focus must not be on Cancel, and Enter must press the button the user
// last put the focus on while it is still usable, else the default button.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <string>
#include <vector>

#include "UiTestSupport.h"

namespace kr::test {

// The window's default button as Enter finds it (nullptr when none).
inline QPushButton* DefaultButtonOf(QWidget* w) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->isDefault() && b->isEnabled() && b->isVisible() && b->window() == w) return b;
    return nullptr;
}

inline std::string ButtonName(const QObject* b) {
    if (!b) return "nothing";
    const auto* a = qobject_cast<const QAbstractButton*>(b);
    return "\"" + (a ? a->text() : b->objectName()).toStdString() + "\"";
}

// The button Enter pressed, by address and name (the window may be gone).
struct Pressed {
    const QAbstractButton* button = nullptr;
    std::string name = "nothing";
    bool operator==(const QAbstractButton* b) const { return button == b; }
};

// Presses Enter where the focus is and returns the button it pressed first.
inline Pressed PressEnter(QWidget* w) {
    Pressed pressed;
    QObject context;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        QObject::connect(b, &QAbstractButton::clicked, &context, [&pressed, b] {
            if (pressed.button) return;
            pressed.button = b;
            pressed.name = ButtonName(b);
        });
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != w) target = w;
    QTest::keyClick(target, Qt::Key_Return);
    Pump(20);
    return pressed;
}

// Clicks a button with the mouse, as a user does (the focus goes to it).
inline void MouseClick(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
    Pump(20);
}

// Where Enter stands after a button was pressed: the faults found, each
// prefixed by the step's name. `userButton` is the button the user put the
// focus on (nullptr: none); it still takes Enter while it is usable.
inline std::vector<std::string> EnterFaults(QWidget* w, const std::string& step, QAbstractButton* cancel,
                                            QAbstractButton* userButton) {
    std::vector<std::string> faults;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus == cancel) faults.push_back(step + ": the focus is on Cancel");
    QPushButton* def = DefaultButtonOf(w);
    auto* focusedButton = qobject_cast<QPushButton*>(focus);
    if (focusedButton && focusedButton != def && focusedButton != userButton)
        faults.push_back(step + ": the focus is on " + ButtonName(focusedButton) + ", not on the default " +
                         ButtonName(def));
    if (userButton && userButton->isEnabled() && focus != userButton)
        faults.push_back(step + ": the focus left " + ButtonName(userButton) + " though it is usable");
    return faults;
}

// Steps a wizard (pages, Next, Back, Finish, Cancel) forward with Next to
// its last page and back with Back to its first, the first of each with the
// mouse and the rest with Enter, checking the focus and what Enter presses
// at every page. Leaves the wizard on its first page; returns the faults.
inline std::vector<std::string> SweepWizardPages(QWidget* w, QStackedWidget* pages, QPushButton* next,
                                                 QPushButton* back, QPushButton* finish, QPushButton* cancel) {
    std::vector<std::string> faults;
    auto add = [&faults](std::vector<std::string> more) { faults.insert(faults.end(), more.begin(), more.end()); };
    auto page = [pages] { return std::to_string(pages->currentIndex() + 1); };
    w->activateWindow();
    WaitFor([w] { return QApplication::activeWindow() == w; });
    for (auto [first, name] : {std::pair{next, "Next"}, std::pair{back, "Back"}}) {
        if (!first->isEnabled()) continue;
        MouseClick(first);
        for (int step = 0; step < 10; ++step) {
            const std::string at = std::string(name) + " to page " + page();
            add(EnterFaults(w, at, cancel, first));
            if (!first->isEnabled()) break;
            // Enter goes on with the button the user clicked.
            const Pressed pressed = PressEnter(w);
            if (!(pressed == first)) {
                faults.push_back(at + ": Enter pressed " + pressed.name + ", not " + name);
                return faults;
            }
        }
        QPushButton* def = DefaultButtonOf(w);
        const std::string at = std::string(name) + " to the end, page " + page();
        if (first == next && def != finish)
            faults.push_back(at + ": the default is " + ButtonName(def) + ", not Finish");
        if (first == back && def != next)
            faults.push_back(at + ": the default is " + ButtonName(def) + ", not Next");
        if (QApplication::focusWidget() != def)
            faults.push_back(at + ": the focus is on " + ButtonName(QApplication::focusWidget()) +
                             ", not on the default " + ButtonName(def));
    }
    return faults;
}

// From a page before the last with the focus on Next: Enter to the last
// page, then Enter once more must press Finish. Returns the faults.
inline std::vector<std::string> EnterToFinish(QWidget* w, QPushButton* next, QPushButton* finish,
                                              QPushButton* cancel) {
    std::vector<std::string> faults;
    for (int step = 0; step < 10 && next->isEnabled(); ++step) {
        const Pressed pressed = PressEnter(w);
        if (!(pressed == next)) {
            faults.push_back("on the way to Finish Enter pressed " + pressed.name + ", not Next");
            return faults;
        }
    }
    const auto more = EnterFaults(w, "the last page", cancel, nullptr);
    faults.insert(faults.end(), more.begin(), more.end());
    const Pressed pressed = PressEnter(w);
    if (!(pressed == finish)) faults.push_back("Enter on the last page pressed " + pressed.name + ", not Finish");
    return faults;
}

}  // namespace kr::test
