#pragma once
// The command server object: gives each network connection a command thread of its own
// on the same Engine. The program has no network layer; a layer added later calls the
// three operations below.
#include <cstddef>
#include <memory>

class CliController;
class velCliThread;

class tcpServer {
public:
    tcpServer();
    virtual ~tcpServer();
    tcpServer(const tcpServer&) = delete;
    tcpServer& operator=(const tcpServer&) = delete;

    // Bytes arrived on a connection; returns how many were consumed.
    virtual size_t dataReceived(velCliThread* thread, const char* bytes, size_t count) = 0;
    virtual void connectionClosed(velCliThread* thread) = 0;
    virtual velCliThread* connectionOpened(void* connection) = 0;

    // Left for the network layer.
    int listenSocket = 0;
    int backlog = 10;
    int bufferSize = 65536;
    int connections = 0;
    std::unique_ptr<char[]> receiveBuffer;
    void* firstConnection = nullptr;
};

class velServer : public tcpServer {
public:
    explicit velServer(CliController* controller);

    // Only carriage returns act as Enter on a connection.
    size_t dataReceived(velCliThread* thread, const char* bytes, size_t count) override;
    void connectionClosed(velCliThread* thread) override;
    velCliThread* connectionOpened(void* connection) override;

    CliController* controller;
};
