/*
 * Ties each connection to its own velCliThread: it is created on open with its prompt written, fed
 * incoming bytes, and deleted when the connection closes.
 */
#include "engine/velServer.h"

#include <cstring>

#include "cli/velCliThread.h"
#include "engine/CliController.h"

tcpServer::tcpServer() : receiveBuffer(new char[2048]) {}

tcpServer::~tcpServer() = default;

velServer::velServer(CliController* c) : controller(c) {}

size_t velServer::dataReceived(velCliThread* thread, const char* bytes, size_t count) {
    // Passing false keeps LF from acting as Enter. Bytes for a null thread are still reported as
    // consumed.
    if (thread) thread->feed(bytes, count, false);
    return count;
}

void velServer::connectionClosed(velCliThread* thread) { delete thread; }

velCliThread* velServer::connectionOpened(void* connection) {
    auto* thread = new velCliThread(controller->grammar, controller, connection, 0);
    thread->write(thread->prompt, std::strlen(thread->prompt));
    return thread;
}
