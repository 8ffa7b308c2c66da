#include "platform/FontWarmUp.h"
#include "support/TestSupport.h"

#include <QFontDatabase>

#include <pthread.h>
#include <sched.h>

// The thread that reads the fonts is sent to another processor as it is
// made; the thread that makes it keeps the processors it may run on.
class FontWarmUpTest : public QObject
{
    Q_OBJECT

private slots:
    void callerKeepsItsProcessors()
    {
        cpu_set_t before;
        QCOMPARE(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
        if (CPU_COUNT(&before) < 2)
            QSKIP("one processor: there is no other one to send the thread to");
        for (int i = 0; i < 20; ++i) {
            // On whichever processor this thread happens to be.
            const FontWarmUp fonts;
            cpu_set_t during;
            QCOMPARE(pthread_getaffinity_np(pthread_self(), sizeof during, &during), 0);
            QVERIFY(CPU_EQUAL(&before, &during));
        }
        cpu_set_t after;
        QCOMPARE(pthread_getaffinity_np(pthread_self(), sizeof after, &after), 0);
        QVERIFY(CPU_EQUAL(&before, &after));
        QVERIFY(!QFontDatabase::families().isEmpty());
    }
};

VN_TEST_MAIN(FontWarmUpTest)
#include "tst_fontwarmup.moc"
