// French: the boot device names and messages, the labels and recovery prompts of the firmware
// information page, and the text shown for a missing string. The generic EFI device names (10
// to 19), the firmware identification texts (21 to 23) and the boot-option prompts (40, 41)
// exist in English only.
#pragma once

#include "strings/string_text.h"

namespace pcm {

inline constexpr StringText kFrenchTexts[] = {
    {1, u"Français"},
    {2, u"Disquette USB"},
    {3, u"Disque dur interne"},
    {4, u"Lecteur CD/DVD ROM interne"},
    {5, u"Disque dur USB"},
    {6, u"Lecteur CD/DVD ROM USB"},
    {7, u"Carte réseau"},
    {8, u"L'image de démarrage choisie n'est pas authentifiée. Appuyez sur <Entrée> pour continuer."},
    {9, u"Le périphérique de démarrage choisi a échoué. Appuyez sur <Entrée> pour continuer."},
    {20, u"Chaîne manquante"},
    {24, u"Version de Tervane"},
    {25, u"Date de compilation du BIOS"},
    {26, u"Type de processeur"},
    {27, u"Vitesse mémoire du système"},
    {28, u"Restaurer la ROM ? (Attention : certains systèmes ne démarrent pas en mode de récupération.)"},
    {29, u"État du flashage"},
    {30, u"OUI, ce choix flashera la ROM."},
    {31, u"NON, quitter la récupération et redémarrer."},
    {32, u"NON, démarrer le système maintenant."},
    {33, u"Redémarrage !"},
    {34, u"% de la mémoire système testée : OK"},
    {35, u"Démarrage réussi - "},
    {36, u" est bloqué par la politique de sécurité."},
    {37, u"L'exécution du fichier choisi a été bloquée par la politique de sécurité."},
    {38, u" : échec du démarrage."},
    {39, u"Échec du démarrage du fichier choisi."},
};

}  // namespace pcm
