// Runs a program of the machine (poppler's pdftotext, zbarimg, the CUPS tools) with argv, no shell, and
// gives back what it wrote to stdout and how it ended.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace krv::test {

struct TSaidaPrograma {
  int Status = -1;  // the exit code; -1 when it could not start or did not exit
  std::string Saida;
};

inline TSaidaPrograma Executar(const std::vector<std::string>& aArgv) {
  TSaidaPrograma resultado;
  int tubo[2];
  if (pipe(tubo) != 0) return resultado;
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
  posix_spawn_file_actions_addclose(&acoes, tubo[0]);
  posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : aArgv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t processo = 0;
  const int erro = posix_spawnp(&processo, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  close(tubo[1]);
  char bloco[4096];
  ssize_t lidos;
  while ((lidos = read(tubo[0], bloco, sizeof bloco)) > 0) resultado.Saida.append(bloco, static_cast<std::size_t>(lidos));
  close(tubo[0]);
  if (erro != 0) return resultado;
  int status = 0;
  if (waitpid(processo, &status, 0) == processo && WIFEXITED(status)) resultado.Status = WEXITSTATUS(status);
  return resultado;
}

}  // namespace krv::test
