#pragma once
// Runs a function when the scope ends, however it ends (a flag that must fall back, a pointer to restore).
#include <utility>

template <class F>
class AoSair {
public:
    explicit AoSair(F f) : f_(std::move(f)) {}
    ~AoSair() { f_(); }
    AoSair(const AoSair&) = delete;
    AoSair& operator=(const AoSair&) = delete;

private:
    F f_;
};
