// Spanish (Spain): the boot device names and messages and the labels and recovery prompts of
// the firmware information page, as in Traditional Chinese.
#pragma once

#include "strings/string_text.h"

namespace pcm {

// The Spanish texts by string id, ascending as WritePackage needs them, with ids 10 to 23 left
// undefined. After string 9 the next id is 10, so string 24 is preceded by a SKIP2 block of 24 -
// 10 = 14 ids. If the highest id of all languages is 41, a last skip of 2 covers 40 and 41. No
// character here falls in the ranges of IsWideGlyph, so no width controls are added.
inline constexpr StringText kSpanishTexts[] = {
    {1, u"Español"},
    {2, u"Disquete USB"},
    {3, u"Disco duro interno"},
    {4, u"Unidad de CD/DVD ROM interna"},
    {5, u"Disco duro USB"},
    {6, u"Unidad de CD/DVD ROM USB"},
    {7, u"Adaptador de red"},
    {8, u"La imagen de arranque elegida no está autenticada. Pulse <Intro> para continuar."},
    {9, u"El dispositivo de arranque elegido ha fallado. Pulse <Intro> para continuar."},
    {24, u"Versión de Tervane"},
    {25, u"Fecha de compilación del BIOS"},
    {26, u"Tipo de procesador"},
    {27, u"Velocidad de la memoria del sistema"},
    {28, u"¿Desea recuperar la ROM? (Precaución: no todos los sistemas arrancan en modo de recuperación.)"},
    {29, u"Estado de actualización"},
    {30, u"SÍ, esta opción grabará la ROM."},
    {31, u"NO, cancelar el modo de recuperación y reiniciar el sistema."},
    {32, u"NO, arrancar el sistema operativo ahora."},
    {33, u"¡Reiniciando!"},
    {34, u"% de la memoria del sistema comprobada: OK"},
    {35, u"Arranque correcto - "},
    {36, u" fue bloqueado por la política de seguridad actual."},
    {37, u"La ejecución del archivo seleccionado fue bloqueada por la política de seguridad."},
    {38, u" no pudo arrancar."},
    {39, u"No se pudo arrancar el archivo seleccionado."},
};

}  // namespace pcm
