#pragma once
// The proxy a request goes through, taken from the environment as the usual Linux tools take it: http_proxy or
// https_proxy by the scheme of the address, and no_proxy for the hosts reached directly. Without them every
// request goes straight to its server.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "webservice/EnderecoHttp.h"

struct ProxyHttp {
    HostEPorta servidor;
    // "user:password" of the proxy address, percent-decoded; nullopt when the address has none.
    std::optional<std::string> credenciais;

    // The value of the Proxy-Authorization field: "Basic " + base64 of the credentials.
    std::string Autorizacao() const;
};

// The value of an environment variable; nullptr when it is not set.
using LeitorAmbiente = std::function<const char*(const char* nome)>;

// The proxy for `destino`, or nullopt to go straight to the server. Each variable is looked up in lower case
// first, then in upper case; an empty one counts as unset. HTTP_PROXY is not taken while REQUEST_METHOD is set:
// under CGI a client's "Proxy:" header arrives as HTTP_PROXY. Throws std::runtime_error for a proxy address it
// cannot use, naming the variable (never its value, which may hold a password).
std::optional<ProxyHttp> ProxyPara(const EnderecoHttp& destino, const LeitorAmbiente& ambiente);

// "[http://][user[:password]@]host[:port][/]"; the port defaults to 1080.
ProxyHttp AnalisarProxy(std::string_view endereco, std::string_view variavel);

// Whether `host` (an address's host, IPv6 without brackets) is one that `noProxy` sends straight: "*" for all,
// or a list separated by commas or blanks of host names (matching the name and its sub-domains, a leading or
// trailing "." ignored, any letter case) and IP addresses (with an optional "/bits" prefix length).
bool DispensaProxy(std::string_view noProxy, std::string_view host);
