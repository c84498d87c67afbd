// Writes the seed corpus of the server's fuzz target into the folder given
// first: a request of each kind the pages and the teacher's page make. The
// first byte chooses the path (0 join, 1 append, 2 mine, 3 login, 4 the
// teacher's answer, 5 the teacher's file); TOKEN stands for a pupil's token.
#include <string>
#include <vector>

#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"join", std::string(1, '\0') + "{\"name\":\"Иванов Петя\",\"class\":\"7Б\"}"},
      {"rejoin", std::string(1, '\0') + "{\"token\":\"TOKEN\"}"},
      {"append",
       "\x01{\"token\":\"TOKEN\",\"protocol\":{\"first\":0,\"lines\":[\"b25lDQo=\"]},"
       "\"keys\":{\"first\":0,\"lines\":[\"QCsxLjAwIEEK\"]},\"done\":0}"},
      {"mine", "\x02{\"token\":\"TOKEN\",\"stream\":\"protocol\"}"},
      {"login", "\x03{\"password\":\"Морской бой\"}"},
      {"answer", "\x04{\"pupil\":0,\"choice\":\"task\",\"task\":2}"},
      {"file", "\x05pupil=0&stream=keys&from=3"},
      {"name", std::string(1, '\0') + "{\"name\":\"COM1.txt\"}"},
  };
  int failed = 0;
  for (const auto& [name, text] : seeds)
    failed +=
        !platform::files::WriteFileSafely(folder + "/" + name, std::vector<uint8_t>(text.begin(), text.end())).empty();
  return failed == 0 ? 0 : 1;
}
