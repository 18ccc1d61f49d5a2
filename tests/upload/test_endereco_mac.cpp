// The adapter address, read from a sysfs-like tree of interfaces.
#include <gtest/gtest.h>

#include <map>

#include "platform/EnderecoMAC.h"
#include "support/PastaTemporaria.h"

namespace {

// The contents of one interface's "flags" and "address" files, each written followed by a newline.
struct Interface {
    std::string flags, endereco;
};

struct CasoMAC {
    const char* nome;
    std::map<std::string, Interface> interfaces;
    std::string esperado;
};

void PrintTo(const CasoMAC& caso, std::ostream* os) {
    *os << caso.nome;
}

class EnderecoMAC : public testing::TestWithParam<CasoMAC> {};

// A hidden entry and a plain "bonding_masters" file sit beside the interface folders, so only
// folders with flags and address files can yield a result.
TEST_P(EnderecoMAC, FirstNonLoopbackInNameOrderWithAnAddress) {
    PastaTemporaria raiz;
    raiz.Escrever("net/.oculto", "");
    raiz.Escrever("net/bonding_masters", "bond0\n");  // a file beside the interfaces once bonding is loaded
    for (const auto& [nome, interface] : GetParam().interfaces) {
        raiz.Escrever("net/" + nome + "/flags", interface.flags + "\n");
        raiz.Escrever("net/" + nome + "/address", interface.endereco + "\n");
    }
    EXPECT_EQ(ObterEnderecoMAC(raiz.Arquivo("net")), GetParam().esperado);
}

// These flags are shared with "a1" in the second case, which that case expects to be passed over.
const Interface Loopback{"0x9", "00:00:00:00:00:00"};

// std::map writes interfaces in name order, so "enp3s0" precedes "wlan0"; results are upper-case
// with hyphens; in the second case only "a4" is neither all-zero, loopback, empty nor longer than
// six bytes.
INSTANTIATE_TEST_SUITE_P(
    Casos, EnderecoMAC,
    testing::Values(CasoMAC{"NameOrder",
                            {{"lo", Loopback},
                             {"wlan0", {"0x1003", "aa:bb:cc:dd:ee:ff"}},
                             {"enp3s0", {"0x1003", "00:1a:2b:3c:4d:5e"}}},
                            "00-1A-2B-3C-4D-5E"},
                    CasoMAC{"SkipsZeroLoopbackAndOddAddresses",
                            {{"a0", {"0x1003", "00:00:00:00:00:00"}},
                             {"a1", {"0x9", "02:00:00:00:00:01"}},
                             {"a2", {"0x1091", ""}},
                             {"a3", {"0x1003", "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:01:02:03"}},
                             {"a4", {"0x1003", "02:fc:00:00:00:0a"}}},
                            "02-FC-00-00-00-0A"},
                    CasoMAC{"OnlyLoopback", {{"lo", Loopback}}, ""}, CasoMAC{"NoInterface", {}, ""}),
    [](const testing::TestParamInfo<CasoMAC>& info) { return std::string(info.param.nome); });

// A missing folder throws, whereas a folder with no usable interface gives an empty string.
TEST(EnderecoMACFalha, UnreadableInterfacesThrow) {
    PastaTemporaria raiz;
    EXPECT_THROW(ObterEnderecoMAC(raiz.Arquivo("nao-existe")), std::runtime_error);
}

TEST(EnderecoMACSistema, ThisComputerGivesAnAddressOrNothing) {
    const std::string mac = ObterEnderecoMAC();
    // Only the shape can be checked on a real machine: empty, or 17 characters such as
    // "00-1A-2B-3C-4D-5E".
    EXPECT_TRUE(mac.empty() || (mac.size() == 17 && mac[2] == '-')) << mac;
}

}  // namespace
