@echo off
rem Starts the demo lesson from the folder of this file, with its protocol
rem beside it, and keeps the console open to show the closing message.
cd /d "%~dp0"
MAIN.exe lessons\demo.kve protocol.txt
pause
