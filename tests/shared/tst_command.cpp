/*
 * Runs handlers through connectCommand and addCommand with real Qt signals and looks at what is
 * left afterwards: the messages recorded by the fake UI services, the override cursor and the
 * handlers' own counters. The failure test is driven by a table whose number picks the exception
 * thrown. The tests share the application-wide cursor stack, so cleanup() empties it after each
 * one. Each test that uses a fake creates it before it connects or triggers anything, so a report
 * lands in its list and opens no real box.
 */
#include "platform/ErrorReport.h"
#include "shared/BusyCursor.h"
#include "shared/Command.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <memory>
#include <new>
#include <stdexcept>

// Every command of the program is connected through connectCommand: a
// failure is reported over its window and never reaches the event loop, and
// the busy cursor of a failed command is gone when the report shows.
class CommandTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Override cursors form a stack, so one restore may not be enough: a test that stops
        // halfway can leave several behind, and the next test would start with a busy cursor.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    void aFailingCommandIsReportedAndLeavesTheNormalCursor_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        // The number selects the throw in the handler below. The expected text ends in a full stop
        // that the thrown text lacks, so the row also checks that the report adds it.
        QTest::newRow("error of the program") << 0 << "Cannot create file /x.txt.";
        QTest::newRow("out of memory") << 1 << "Out of memory.";
        QTest::newRow("any other exception") << 2 << "vector too long.";
    }

    void aFailingCommandIsReportedAndLeavesTheNormalCursor()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        vntest::FakeUiServices ui;
        QWidget window;
        QMenu menu;
        QAction *action =
            addCommand(&window, &menu, QStringLiteral("tool"), QStringLiteral("&Tool"),
                       QKeySequence(), QStringLiteral("Tool|Runs the tool"), [&] {
                           const BusyCursor busy;
                           // A failed check here returns from the handler only. Nothing is thrown
                           // then, so the message count below fails as well.
                           QVERIFY(QApplication::overrideCursor());
                           if (failure == 0)
                               throw AppError(QStringLiteral("Cannot create file /x.txt"));
                           if (failure == 1)
                               throw std::bad_alloc();
                           throw std::length_error("vector too long");
                       });
        action->trigger();

        // By the time trigger() returns, the exception has unwound the handler and destroyed its
        // BusyCursor.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages.at(0).text, message);
        QCOMPARE(ui.messages.at(0).caption, QStringLiteral("Vellumnote v2.2"));
        QCOMPARE(ui.messages.at(0).icon, UiServices::Stop);
        // The hint is split at the bar: "Tool|Runs the tool" gives the tool tip "Tool" and the
        // status tip "Runs the tool".
        QCOMPARE(action->toolTip(), QStringLiteral("Tool"));
        QCOMPARE(action->statusTip(), QStringLiteral("Runs the tool"));
        QCOMPARE(action->parent(), &window);
        QVERIFY(menu.actions().contains(action));
    }

    void busyCursorsNest()
    {
        {
            const BusyCursor outer;
            {
                const BusyCursor inner;
                QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            // The inner cursor must take back only its own entry, so the outer one still shows
            // here.
            QVERIFY(QApplication::overrideCursor());
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    void theCommandGetsTheSignalsArguments()
    {
        vntest::FakeUiServices ui;
        QWidget window;
        QLineEdit edit;
        QStringList seen;
        connectCommand(&edit, &QLineEdit::textChanged, &window,
                       [&](const QString &text) { seen << text; });
        // A handler may also take fewer arguments than the signal carries; this one ignores the
        // text.
        int plain = 0;
        connectCommand(&edit, &QLineEdit::textChanged, &window, [&] { ++plain; });
        edit.setText(QStringLiteral("abc"));
        QCOMPARE(seen, QStringList{QStringLiteral("abc")});
        QCOMPARE(plain, 1);
        QVERIFY(ui.messages.isEmpty());
    }

    void theConnectionEndsWithItsWindow()
    {
        vntest::FakeUiServices ui;
        QAction action;
        int runs = 0;
        // Held by pointer so that the window can be destroyed while the action that sends the
        // signal lives on. The second trigger then finds no handler, and the count stays at 1.
        auto window = std::make_unique<QWidget>();
        connectCommand(&action, &QAction::triggered, window.get(), [&] { ++runs; });
        action.trigger();
        window.reset();
        action.trigger();
        QCOMPARE(runs, 1);
    }
};

VN_TEST_MAIN(CommandTest)
#include "tst_command.moc"
