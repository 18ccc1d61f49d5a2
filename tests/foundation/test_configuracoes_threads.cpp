/*
 * Runs three writer threads, each rewriting its own SINCRONIZACAO key from 0 to 60, beside two
 * reader threads that keep reading a token and a timer that never change, all on one settings
 * file. The test passes only if no reader sees a wrong value and every writer's key ends at 60.
 * This shows that concurrent writes did not drop each other's lines.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "settings/uConfiguracoes.h"
#include "support/PastaTemporaria.h"

// The download worker writes while the window and the other worker read: no read may see a half-written
// file and no write may lose another's value.
TEST(ConfiguracoesThreads, LeiturasEEscritasSimultaneas) {
    PastaTemporaria p;
    TConfiguracoes::DefinirArquivo(p.Arquivo("ConfigQuorvane.ini"));
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "token", "fixo");
    constexpr int kEscritores = 3, kLeitores = 2, kVezes = 60;
    std::atomic<int> leiturasRuins{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kEscritores; ++t) {
        threads.emplace_back([t] {
            const std::string chave = "Chave" + std::to_string(t);
            for (int i = 0; i <= kVezes; ++i) {
                TConfiguracoes::GravarConfiguracao("SINCRONIZACAO", chave, std::to_string(i));
                // A writer stops early if its own read-back differs. Its key is then left below
                // 60, and the final check fails.
                if (TConfiguracoes::LerConfiguracao("SINCRONIZACAO", chave, "") != std::to_string(i)) return;
            }
        });
    }
    for (int t = 0; t < kLeitores; ++t) {
        threads.emplace_back([&leiturasRuins] {
            for (int i = 0; i < kVezes * 2; ++i) {
                if (TConfiguracoes::GetToken() != "fixo" || TConfiguracoes::GetTimerImportacao() != 60) ++leiturasRuins;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(leiturasRuins.load(), 0);
    for (int t = 0; t < kEscritores; ++t) {
        EXPECT_EQ(TConfiguracoes::LerConfiguracao("SINCRONIZACAO", "Chave" + std::to_string(t), ""),
                  std::to_string(kVezes));
    }
}
