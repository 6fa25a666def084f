# The layers of the code, bottom up, and what each may include: the one table that
# cmake/check_layers.cmake holds every source file to. A file belongs to the layer of the
# longest folder below that holds it (app/qt/ before app/); files directly in app/ are the
# window's logic and form. A layer always includes itself. "qt" stands for the toolkit's
# headers (<QWidget>, <QtWidgets/...>); "*" for anything.
set(velmora_layers platform source jet target convert app app/qt app/win32 tools package tests bench
    fuzz)

set(velmora_layer_uses_platform "")
set(velmora_layer_uses_source platform)
# The engine knows no table of ours.
set(velmora_layer_uses_jet platform)
set(velmora_layer_uses_target jet source platform)
set(velmora_layer_uses_convert target jet source platform)
# The window's logic and form: no engine, no toolkit; the start and the run are convert's.
set(velmora_layer_uses_app convert target source platform)
# The faces draw the form and forward what the user does; they decide nothing themselves.
set(velmora_layer_uses_app/qt app platform qt)
set(velmora_layer_uses_app/win32 app platform)
set(velmora_layer_uses_tools convert target jet source platform)
# The Windows package draws the window's icon and names it in each program's resources.
set(velmora_layer_uses_package app app/win32)
set(velmora_layer_uses_tests *)
set(velmora_layer_uses_bench *)
set(velmora_layer_uses_fuzz *)

