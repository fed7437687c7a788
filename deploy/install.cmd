@echo off
rem Varnel installer: unattended new install, for deployment systems (a Group Policy start-up
rem script, a configuration manager, an Intune Win32 app, a batch file run over the network).
rem
rem   install.cmd [/edition:insurer or prefecture] [/drive:X:] [/backup:auto, yes or no] [/log:PATH]
rem
rem Place: the folder deploy at the root of the install medium (scripts/medium.sh puts it there),
rem or the root itself, beside DOORMAN.EXE and Doorman.lst. It starts the medium's DOORMAN.EXE
rem with /quiet /new and the switches given, and ends with Doorman's exit code: 0 installed,
rem 2 wrong switches, 3 no Doorman.lst (or no DOORMAN.EXE for this file), 4 a guarded program runs,
rem 5 a step failed, 7 the remover failed, 1 an internal error. Nothing is shown and nothing
rem waits. Doorman writes its log to PATH, by default to Doorman.log in the folder Varnel\Logs of
rem ProgramData.
setlocal
set "medium_dir=%~dp0"
if not exist "%medium_dir%DOORMAN.EXE" set "medium_dir=%~dp0..\"
if not exist "%medium_dir%DOORMAN.EXE" goto no_doorman
rem Doorman takes the medium from its own folder, a share's path included; the current folder
rem stays as it is (no temporary drive letter that would vanish while the remover works).
"%medium_dir%DOORMAN.EXE" /quiet /new %*
set "doorman_exit=%ERRORLEVEL%"
exit /b %doorman_exit%

:no_doorman
echo install.cmd: no DOORMAN.EXE in %~dp0 or in the folder above it 1>&2
exit /b 3
