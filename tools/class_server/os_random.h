// Random bytes from the operating system's own generator, for the secrets
// the class server hands out (pupils' tokens, the teacher's key, salts).
#pragma once

#include <string>

namespace class_server {

// `count` random bytes as lower-case hexadecimal; throws std::runtime_error
// when the system gives none (a server without them must not start).
std::string RandomHex(std::size_t count);

}  // namespace class_server
