// The hosts.ini a save of the default settings writes, byte for byte, for the tests that check it.
#pragma once

namespace tess::test {

inline constexpr char kDefaultHostsIni[] =
    "[MainData]\n"
    "TmrFriq=20\n"
    "PacketSize=1028\n"
    "Port=20000\n"
    "portUDPClient=20001\n"
    "portUDPServer=20002\n"
    "TCPRadioButton=1\n"
    "UDPRadioButton=0\n"
    "mainFormTop=100\n"
    "mainFormLeft=100\n"
    "\n"
    "[Hosts]\n"
    "EditClientA=127.0.0.71\n"
    "EditClientB=127.0.0.72\n"
    "EditClientC=127.0.0.73\n"
    "EditClientD=127.0.0.74\n"
    "\n"
    "[Universal]\n"
    "ComboBoxA=1\n"
    "ComboBoxB=3\n"
    "ComboBoxC=5\n"
    "ComboBoxD=7\n"
    "\n"
    "[Sending]\n"
    "CheckBoxA=0\n"
    "CheckBoxB=0\n"
    "CheckBoxC=0\n"
    "CheckBoxD=0\n"
    "\n"
    "[Names]\n"
    "EditNameA=No Name A\n"
    "EditNameB=No Name B\n"
    "EditNameC=No Name C\n"
    "EditNameD=No Name D\n";

}  // namespace tess::test
