#pragma once
// The network adapter address sent with every upload.
#include <string>

// Hardware address of the first network interface, in name order, that is not a loopback and has a
// non-zero six-byte address, as "00-1A-2B-3C-4D-5E"; empty when there is none. Throws std::runtime_error
// when the interfaces cannot be read. `raiz` is the sysfs folder of the interfaces.
std::string ObterEnderecoMAC(const std::string& raiz = "/sys/class/net");
