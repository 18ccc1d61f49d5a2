#pragma once
// A run whose pace the test sets: it pauses the timers, runs the test's step, waits for the test to let it go
// (or for its stop flag), then logs and resumes the timers. Its calls go through the real synchronous call.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "util/Excecoes.h"
#include "util/TThread.h"

class ThreadControlada : public TThread {
public:
    struct Controle {
        std::mutex mutex;
        std::condition_variable mudou;
        bool liberada = false;
        std::atomic<bool> abortada{false};
        std::function<void(IJanelaPrincipal&)> passo;  // runs on the main thread after PausarTimers

        void Liberar() {
            {
                std::lock_guard lock(mutex);
                liberada = true;
            }
            mudou.notify_all();
        }
        void Reter() {
            std::lock_guard lock(mutex);
            liberada = false;
        }
    };

    ThreadControlada(IJanelaPrincipal& janela, std::shared_ptr<Controle> controle)
        : TThread(janela), controle_(std::move(controle)) {}

protected:
    void Execute() override {
        try {
            Synchronize([this] { Janela.PausarTimers(); });
            if (controle_->passo) Synchronize([this] { controle_->passo(Janela); });
            {
                std::unique_lock lock(controle_->mutex);
                while (!controle_->liberada && !Estado->Parado())
                    controle_->mudou.wait_for(lock, std::chrono::milliseconds(10));
            }
            Synchronize([this] {
                Janela.AdicionarLog("fim");
                Janela.RetomarTimers();
            });
        } catch (const EAbortado&) {
            controle_->abortada = true;
        }
    }

private:
    std::shared_ptr<Controle> controle_;
};
