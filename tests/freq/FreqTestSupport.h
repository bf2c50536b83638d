#pragma once
// Helpers of the frequency-view tests: a signal of known tones, a thread that hands it to the
// dialog batch by batch as the main window's sampling thread does, real key and mouse input,
// and answers to the modal boxes the dialog opens.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "DataInfoNode.h"
#include "KVMessageSink.h"
#include "ZRQVFreqDataDlg.h"

namespace freqtest {

struct Tone {
    double hz = 0;
    double amplitude = 0;
};

// offset + sum of amplitude * sin(2 pi hz t), sampled at rate hz; timestamps in microseconds as
// the controller sends them. Consecutive batches continue the signal.
class ToneSignal {
  public:
    ToneSignal(double rateHz, double offset, std::vector<Tone> tones)
        : m_rate(rateHz), m_offset(offset), m_tones(std::move(tones)) {}

    void setTones(std::vector<Tone> tones) { m_tones = std::move(tones); }
    double rate() const { return m_rate; }
    quint64 next() const { return m_next; }

    void batch(int n, QVector<double>& values, QVector<double>& timestamps, DataInfoNode& info) {
        values.resize(n);
        timestamps.resize(n);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(m_next + static_cast<quint64>(i)) / m_rate;
            double v = m_offset;
            for (const Tone& tone : m_tones) {
                v += tone.amplitude * std::sin(2.0 * std::numbers::pi * tone.hz * t);
            }
            values[i] = v;
            timestamps[i] = std::round(t * 1e6);
        }
        info = timeSpanOfColumn(timestamps);
        info.startIndex = m_next;
        m_next += static_cast<quint64>(n);
    }

  private:
    double m_rate;
    double m_offset;
    std::vector<Tone> m_tones;
    quint64 m_next = 0;
};

// Hands `batches` batches of `size` samples to the dialog from a thread of its own, as the
// sampling thread does (only while the dialog refreshes), while this thread keeps the event
// loop running for the dialog's drawings. Each batch goes once the last one is drawn, so every
// one is (the dialog skips batches that come while a drawing waits). False when the batches did
// not all go.
inline bool feed(ZRQVFreqDataDlg& dialog, ToneSignal& signal, int batches, int size) {
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        for (int b = 0; b < batches; ++b) {
            QVector<double> values;
            QVector<double> timestamps;
            DataInfoNode info;
            signal.batch(size, values, timestamps, info);
            if (dialog.isRefreshing()) {
                dialog.receiveData(values, timestamps, info);
            }
            const auto drawnBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (dialog.isDrawingPending() && std::chrono::steady_clock::now() < drawnBy) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        done = true;
    });
    const bool finished = waitUntil([&] { return done.load(); }, 60000);
    sampler.join();
    return finished;
}

// Lines sent to the log pane while the capture lives (from any thread).
class LogCapture {
  public:
    LogCapture() {
        KVMessageSink::instance().sink = [this](const QString& line) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.append(line);
        };
    }
    ~LogCapture() {
        KVMessageSink::instance().sink = [](const QString&) {};
    }
    QStringList lines() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

  private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// Types text into a value box and commits it with Return, as an operator does.
inline void typeValue(QAbstractSpinBox* box, const QString& text) {
    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Moves a combo to the item at index with the keyboard.
inline void chooseItem(QComboBox* combo, int index) {
    combo->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
}

inline void toggle(QCheckBox* box) {
    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(box, Qt::Key_Space);
}

// Answers the next modal dialog of type T that opens within timeoutMs with `answer`, run inside
// its event loop. The returned flag turns true once it was answered.
template <class T>
std::shared_ptr<std::atomic<bool>> answerNextModal(std::function<void(T*)> answer,
                                                   int timeoutMs = 20000) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto timer = new QTimer(qApp);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answered, started, answer, timeoutMs] {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
            *answered = true;
        } else if (started->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return answered;
}

// Closes the next message box with its first button and keeps its title and text.
struct MessageBoxAnswer {
    std::shared_ptr<QString> title = std::make_shared<QString>();
    std::shared_ptr<QString> text = std::make_shared<QString>();
    std::shared_ptr<std::atomic<bool>> answered;

    MessageBoxAnswer() {
        auto keptTitle = title;
        auto keptText = text;
        answered = answerNextModal<QMessageBox>([keptTitle, keptText](QMessageBox* box) {
            *keptTitle = box->windowTitle();
            *keptText = box->text();
            QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        });
    }
};

// Types path into the next file dialog and presses Return.
inline std::shared_ptr<std::atomic<bool>> answerFileDialog(const QString& path) {
    return answerNextModal<QFileDialog>([path](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) {
            dialog->reject();
            return;
        }
        name->selectAll();
        QTest::keyClicks(name, path);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

}  // namespace freqtest
