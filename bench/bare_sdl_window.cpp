// A bare SDL2 program for comparing window start-up with MAIN's: SDL's video,
// one window of the picture's size, SDL's default renderer, one cleared frame
// presented, then events until the end signal or the window's close. With
// the argument "window" it makes no renderer and only waits.
#include <SDL.h>

#include <cstring>

int main(int argc, char** argv) {
  const bool renderer_wanted = !(argc > 1 && std::strcmp(argv[1], "window") == 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  if (window == nullptr) return 1;
  SDL_Renderer* renderer = renderer_wanted ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (renderer != nullptr) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
  }
  for (;;) {
    SDL_Event event;
    if (SDL_WaitEvent(&event) == 0 || event.type == SDL_QUIT) break;
  }
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
