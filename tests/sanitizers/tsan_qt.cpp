// Thread sanitizer builds only: makes Qt 5's own synchronisation visible.
//
// QtCore was not built with the sanitizer, and Qt 5 locks a QMutex and ends a
// QThread out of line, inside QtCore. The sanitizer therefore sees neither a
// lock taken by our code nor the end of a thread that QThread::wait() waited
// for, and would report every access they order as a race. Defined in the
// executable, the functions below stand in front of QtCore's for every call
// our code (and the other Qt libraries) make, do the real work through QtCore
// and tell the sanitizer about the ordering:
//   - QMutex::unlock() releases and QMutex::lock() acquires the mutex;
//   - a thread releases its QThread object when it emits finished() (after
//     run() has returned), and a QThread::wait() that returns true acquires it;
//   - an assignment to a QByteArray or QString releases the shared block it
//     lets go of: it counts the reference down inside QtCore, while the thread
//     that later frees the block counts down in our code, and the free must
//     come after this thread's last use of the block.
// QtCore's calls to itself stay as they are.
#include <QDeadlineTimer>
#include <QThread>
#include <QVariant>

#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>

extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);
}

namespace {

template<typename Function>
Function qtCore(const char *symbol)
{
    void *address = dlsym(RTLD_NEXT, symbol);
    if (!address) {
        std::fprintf(stderr, "tsan_qt: %s not found in QtCore\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Function>(address);
}

const char kWatched[] = "_tsanFinishWatched";

} // namespace

// QMutex::lock()
extern "C" void _ZN6QMutex4lockEv(void *mutex)
{
    static const auto lock = qtCore<void (*)(void *)>("_ZN6QMutex4lockEv");
    lock(mutex);
    __tsan_acquire(mutex);
}

// QMutex::unlock()
extern "C" void _ZN6QMutex6unlockEv(void *mutex)
{
    static const auto unlock = qtCore<void (*)(void *)>("_ZN6QMutex6unlockEv");
    __tsan_release(mutex);
    unlock(mutex);
}

// QThread::start(QThread::Priority)
extern "C" void _ZN7QThread5startENS_8PriorityE(QThread *thread, QThread::Priority priority)
{
    static const auto start = qtCore<void (*)(QThread *, QThread::Priority)>("_ZN7QThread5startENS_8PriorityE");
    if (!thread->property(kWatched).toBool()) {
        thread->setProperty(kWatched, true);
        QObject::connect(thread, &QThread::finished, thread, [thread] { __tsan_release(thread); },
                         Qt::DirectConnection);
    }
    start(thread, priority);
}

// QThread::wait(QDeadlineTimer)
extern "C" bool _ZN7QThread4waitE14QDeadlineTimer(QThread *thread, QDeadlineTimer deadline)
{
    static const auto wait = qtCore<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = wait(thread, deadline);
    if (ended)
        __tsan_acquire(thread);
    return ended;
}

// QThread::wait(unsigned long)
extern "C" bool _ZN7QThread4waitEm(QThread *thread, unsigned long time)
{
    static const auto wait = qtCore<bool (*)(QThread *, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = wait(thread, time);
    if (ended)
        __tsan_acquire(thread);
    return ended;
}

// QByteArray::operator=(const QByteArray &)
extern "C" void *_ZN10QByteArrayaSERKS_(void *array, const void *other)
{
    static const auto assign = qtCore<void *(*)(void *, const void *)>("_ZN10QByteArrayaSERKS_");
    __tsan_release(*static_cast<void **>(array));   // its data block, whose first field is the count
    return assign(array, other);
}

// QString::operator=(const QString &)
extern "C" void *_ZN7QStringaSERKS_(void *string, const void *other)
{
    static const auto assign = qtCore<void *(*)(void *, const void *)>("_ZN7QStringaSERKS_");
    __tsan_release(*static_cast<void **>(string));
    return assign(string, other);
}
