#include "scheduler/Temporizador.h"

Temporizador::Temporizador(const char* nome, int32_t intervalo, QObject* pai) : QObject(pai), interval_(intervalo) {
    setObjectName(nome);
    // A coarse timer may stray by 5%: three minutes on an hour's interval, against a countdown in seconds.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTimer) OnTimer();
    });
    Armar();
}

void Temporizador::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Armar();
}

void Temporizador::SetInterval(int32_t interval) {
    interval_ = interval;
    Armar();
}

void Temporizador::Armar() {
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}
