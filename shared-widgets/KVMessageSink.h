#pragma once
// The process-wide channel through which any component hands one line to the operator's log pane.

#include <QString>

#include <functional>
#include <mutex>

class KVMessageSink {
  public:
    static KVMessageSink& instance();

    // Replaced once by the application at start-up, before any other thread runs. It must never
    // be empty and must itself be safe to call from any thread.
    std::function<void(const QString&)> sink = [](const QString&) {};

    enum class Level { Info, Warning };
    // Lines about one source of their own (a controller's recording, say) with their level:
    // tag names that source in the log file in place of the current device. Installed with sink
    // and under the same rules; while it is empty such lines go to sink.
    std::function<void(const QString& text, Level level, const QString& tag)> taggedSink;

    // The application clears the prefix whenever the current device changes, while the sampling
    // thread may be logging, so the prefix is read and written under a lock.
    void setPrefix(const QString& prefix);
    QString prefix() const;

    void log(QString text);
    void log(const QString& text, Level level, const QString& tag);
    void logWithPrefix(QString text);
    // op 0 reports a read, 1 a write, anything larger carries no operation word.
    void reportOperationResult(const QString& item, unsigned op);
    // The translated success sentence for item under op (as above). Each operation is one whole
    // sentence with the item as its placeholder, so every language can put the item where its
    // word order needs it.
    static QString operationResultText(const QString& item, unsigned op);

  private:
    KVMessageSink() = default;

    mutable std::mutex m_prefixLock;
    QString m_prefix;
};
