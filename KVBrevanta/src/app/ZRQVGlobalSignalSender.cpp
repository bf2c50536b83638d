#include "ZRQVGlobalSignalSender.h"

ZRQVGlobalSignalSender* ZRQVGlobalSignalSender::instance() {
    // Never deleted: receivers of every window may still be connected at process exit.
    static ZRQVGlobalSignalSender* const sender = new ZRQVGlobalSignalSender();
    return sender;
}
