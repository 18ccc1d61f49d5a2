// The worker/window bridge: a run frees itself, a synchronous call runs on the "main" thread and
// rethrows there, and the stop flag ends a wait without letting the call run afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "support/JanelaFalsa.h"
#include "util/Excecoes.h"
#include "util/TThread.h"

using namespace std::chrono_literals;

namespace {

// A TThread whose body is a test lambda. It exposes Synchronize and the window to that body, and
// its destructor sets the caller's flag so a test can see the object freed itself.
class ThreadDeTeste : public TThread {
public:
    ThreadDeTeste(IJanelaPrincipal& janela, std::function<void(ThreadDeTeste&)> corpo, std::atomic<bool>& destruido)
        : TThread(janela), corpo_(std::move(corpo)), destruido_(destruido) {}
    ~ThreadDeTeste() override { destruido_ = true; }
    using TThread::Synchronize;
    IJanelaPrincipal& Janela_() { return Janela; }

protected:
    // Runs the body with the thread itself, so the lambda can call Synchronize.
    void Execute() override { corpo_(*this); }

private:
    std::function<void(ThreadDeTeste&)> corpo_;
    std::atomic<bool>& destruido_;
};

TEST(Ponte, RunEndsFreesItselfAndAbsorbsItsFailure) {
    JanelaFalsa janela;
    std::atomic<bool> destruido{false};
    // Iniciar takes ownership of the thread. The returned state is what the test waits on after
    // the thread object has destroyed itself.
    auto estado = TThread::Iniciar(std::make_unique<ThreadDeTeste>(
        janela,
        [](ThreadDeTeste& t) {
            t.Synchronize([&] { t.Janela_().AdicionarLog("linha"); });
            // The exception leaves Execute; the test expects the run to end, the object to be
            // freed and the earlier log line to be kept.
            throw std::runtime_error("falha");
        },
        destruido));
    // The 5 s bound keeps a hung run from stalling the suite. The destruction and log checks run
    // only after the end is seen.
    ASSERT_TRUE(estado->AguardarTermino(5s));
    EXPECT_TRUE(destruido);
    EXPECT_EQ(janela.Log(), std::vector<std::string>{"linha"});
}

// A main thread that runs posted calls one at a time, as the window's event loop does.
class LacoPrincipal {
public:
    void Postar(std::shared_ptr<ChamadaSincrona> c) {
        std::lock_guard l(m_);
        fila_.push_back(std::move(c));
    }
    // Pops the call under the lock but runs it outside it, so a running call never holds m_.
    // Returns false when the queue is empty.
    bool ExecutarUma() {
        std::shared_ptr<ChamadaSincrona> c;
        {
            std::lock_guard l(m_);
            if (fila_.empty()) return false;
            c = fila_.front();
            fila_.pop_front();
        }
        c->Executar();
        return true;
    }

private:
    std::mutex m_;
    std::deque<std::shared_ptr<ChamadaSincrona>> fila_;
};

TEST(Ponte, SynchronousCallRethrowsWhatTheMainThreadThrew) {
    LacoPrincipal laco;
    EstadoExecucao estado;
    auto chamada = std::make_shared<ChamadaSincrona>([] { throw std::runtime_error("Token inválido"); });
    laco.Postar(chamada);
    // Polls every millisecond until it has run the one posted call.
    std::thread principal([&] {
        while (!laco.ExecutarUma()) std::this_thread::sleep_for(1ms);
    });
    EXPECT_THROW(
        {
            try {
                // The exception thrown by Executar on the other thread comes out here. The catch
                // checks its message and rethrows it for EXPECT_THROW.
                chamada->Aguardar(estado);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Token inválido");
                throw;
            }
        },
        std::runtime_error);
    principal.join();
}

TEST(Ponte, StopFlagEndsTheWaitAndTheAbandonedCallNeverRuns) {
    LacoPrincipal laco;
    EstadoExecucao estado;
    std::atomic<bool> executou{false};
    auto chamada = std::make_shared<ChamadaSincrona>([&] { executou = true; });
    laco.Postar(chamada);
    std::thread cancelador([&] {
        std::this_thread::sleep_for(100ms);
        // Stops after 100 ms, while no thread is running the loop, so the wait can end only
        // through the stop flag.
        estado.Parar();
    });
    EXPECT_THROW(chamada->Aguardar(estado), EAbortado);
    cancelador.join();
    laco.ExecutarUma();  // the main thread reaches the call only now
    // Executar on an abandoned call does not run its function.
    EXPECT_FALSE(executou);
}

}  // namespace
