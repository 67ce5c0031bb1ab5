#pragma once
// Makes sure every component type of the view is registered with the scene loader. Scene
// files name components by text only, so nothing else would keep their code in the program.
void RegisterAppComponents();
