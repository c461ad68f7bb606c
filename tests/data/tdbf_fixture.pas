{ A small address table written by another engine: Free Pascal's TDbf at
  dBase III level, with two .ndx index files on the plain fields NAME and ORT
  (keys not upper-cased). The tests compile this at run time and open the
  result with our engine.

  Usage: tdbf_fixture <folder>        writes tdbf.dbf, tdbf_name.ndx, tdbf_ort.ndx
         tdbf_fixture <folder> umlaut writes tdbf_u.dbf with names that hold
                                      umlauts (Windows-1252) in every letter
                                      case, and two indexes on NAME:
                                      tdbf_u_upper.ndx (UPPER(NAME)) and
                                      tdbf_u_plain.ndx (NAME)
         tdbf_fixture <folder> dump [table index]
                                      prints NAME of the live records in the
                                      order of the index (default tdbf.dbf,
                                      tdbf_name.ndx), one per line }
program tdbf_fixture;
{$mode objfpc}{$H+}
uses SysUtils, db, dbf;

const
  Names: array[0..9] of string = ('Schmidt', 'meier', 'Zander', 'becker', 'Wagner',
                                  'Hoffmann', 'adler', 'Neumann', 'krause', 'Fuchs');
  Towns: array[0..4] of string = ('Berlin', 'bonn', 'Hamburg', 'Essen', 'aachen');
  { Windows-1252 bytes: ü = FC, Ü = DC, ä = E4, ö = F6, Ä = C4 }
  Umlauts: array[0..9] of RawByteString = ('M'#$FC'ller', 'M'#$DC'LLER', 'm'#$FC'ller', 'J'#$E4'ger',
                                           'Meier', 'M'#$FC'tze', 'Mahler', #$C4'bel', 'Zander',
                                           'M'#$F6'ller');
var
  D: TDbf;
  i: Integer;

procedure Dump(const Table, Index: string);
begin
  D.TableName := Table;
  D.Open;
  D.OpenIndexFile(Index);
  D.IndexName := Index;
  D.First;
  while not D.EOF do
  begin
    WriteLn(D.FieldByName('NAME').AsString);
    D.Next;
  end;
  D.Close;
end;

begin
  D := TDbf.Create(nil);
  try
    D.FilePath := IncludeTrailingPathDelimiter(ParamStr(1));
    if ParamStr(2) = 'dump' then
    begin
      if ParamCount >= 4 then Dump(ParamStr(3), ParamStr(4))
      else Dump('tdbf.dbf', 'tdbf_name.ndx');
      Exit;
    end;
    if ParamStr(2) = 'umlaut' then
    begin
      D.TableName := 'tdbf_u.dbf';
      D.TableLevel := 3;
      D.FieldDefs.Add('NAME', ftString, 20);
      D.CreateTable;
      D.Exclusive := True;
      D.Open;
      D.AddIndex('tdbf_u_upper.ndx', 'UPPER(NAME)', []);
      D.AddIndex('tdbf_u_plain.ndx', 'NAME', []);
      for i := 0 to 39 do
      begin
        D.Append;
        D.FieldByName('NAME').AsString := Umlauts[i mod 10] + Format('%.2d', [i]);
        D.Post;
      end;
      D.Close;
      Exit;
    end;
    D.TableName := 'tdbf.dbf';
    D.TableLevel := 3;
    D.FieldDefs.Add('NAME', ftString, 30);
    D.FieldDefs.Add('VORNAME', ftString, 20);
    D.FieldDefs.Add('ORT', ftString, 20);
    D.FieldDefs.Add('GEBDAT', ftDate);
    D.CreateTable;
    D.Exclusive := True;
    D.Open;
    D.AddIndex('tdbf_name.ndx', 'NAME', []);
    D.AddIndex('tdbf_ort.ndx', 'ORT', []);
    { 120 records: enough for a two-level tree in the NAME index. }
    for i := 0 to 119 do
    begin
      D.Append;
      D.FieldByName('NAME').AsString := Names[i mod 10] + Format('%.3d', [i]);
      D.FieldByName('VORNAME').AsString := 'Vorname' + IntToStr(i);
      D.FieldByName('ORT').AsString := Towns[i mod 5];
      if i mod 3 = 0 then
        D.FieldByName('GEBDAT').AsDateTime := EncodeDate(1950 + i mod 50, 1 + i mod 12, 1 + i mod 28);
      D.Post;
    end;
    { One record marked deleted: it keeps its keys until a pack. }
    D.First;
    D.Delete;
    D.Close;
  finally
    D.Free;
  end;
end.
