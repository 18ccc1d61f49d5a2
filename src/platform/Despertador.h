#pragma once
// A descriptor that any thread can make readable, to wake the main thread's event loop. The hand-over of what
// it should do goes through a standard mutex, which every tool that checks threads understands.
class Despertador {
public:
    Despertador();
    ~Despertador();
    Despertador(const Despertador&) = delete;
    Despertador& operator=(const Despertador&) = delete;

    int Descritor() const { return descritor_; }
    // Any thread.
    void Acordar();
    // The waking loop's thread: takes the wake-ups made so far.
    void Consumir();

private:
    int descritor_;
};
