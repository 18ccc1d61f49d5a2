#pragma once
// A periodic timer as the schedule sees it: enabled or not apart from its interval, never firing with an
// interval of 0 or less, and starting a new full period whenever it is enabled or given a new interval while
// enabled.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

class Temporizador : public QObject {
public:
    Temporizador(const char* nome, int32_t intervalo, QObject* pai);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int32_t Interval() const { return interval_; }
    void SetInterval(int32_t interval);

    // The full interval recorded by the last arming of a schedule timer.
    int32_t IntervaloCompleto = 0;
    std::function<void()> OnTimer;

private:
    void Armar();

    QTimer timer_;
    bool enabled_ = true;
    int32_t interval_;
};
