// Prints what the Mapsforge reader takes from a map's header: its box, start
// position and zoom, comment and maker, one "name value" line each.
//
// Usage: java MapHeader MAP_FILE

import java.io.File;
import java.util.Locale;

import org.mapsforge.map.reader.MapFile;
import org.mapsforge.map.reader.header.MapFileInfo;

public class MapHeader {
    public static void main(String[] args) {
        MapFile map = new MapFile(new File(args[0]));
        MapFileInfo info = map.getMapFileInfo();
        System.out.println(String.format(Locale.ROOT, "box %.6f,%.6f,%.6f,%.6f", info.boundingBox.minLatitude,
                info.boundingBox.minLongitude, info.boundingBox.maxLatitude, info.boundingBox.maxLongitude));
        if (info.startPosition != null)
            System.out.println(String.format(Locale.ROOT, "start %.6f,%.6f", info.startPosition.latitude,
                    info.startPosition.longitude));
        if (info.startZoomLevel != null)
            System.out.println("zoom " + info.startZoomLevel);
        if (info.comment != null)
            System.out.println("comment " + info.comment);
        System.out.println("created " + info.createdBy);
        map.close();
    }
}
